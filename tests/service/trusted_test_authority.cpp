/*
 * Adds the single certificate of the test authority's file to Qt's default TLS configuration;
 * sockets created before the call keep the configuration they have.
 */
#include "tests/service/trusted_test_authority.h"

#include "tests/support/scripted_rating_service.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

void TrustTestAuthority()
{
    const QList<QSslCertificate> authority
        = QSslCertificate::fromPath(QString::fromStdString(TestCertificateAuthorityFile()));
    if (authority.size() != 1)
        throw std::runtime_error("the test authority does not load: " + TestCertificateAuthorityFile());
    // This is a copy, so nothing changes until setDefaultConfiguration stores it back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (configuration.caCertificates().contains(authority.front()))
        return;
    configuration.addCaCertificates(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
