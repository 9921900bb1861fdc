#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A session bus of the test's own (dbus-daemon --session), never the user's, gone with the
// object: a connection that sends on it and one that listens.
class TSessionBus {
public:
    TSessionBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~TSessionBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tavorine-test-sender"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tavorine-test-listener"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;

    bool IsUp() const { return !address_.isEmpty(); }
    QDBusConnection Sender() const
    {
        return QDBusConnection::connectToBus(address_, QStringLiteral("tavorine-test-sender"));
    }
    QDBusConnection Listener() const
    {
        return QDBusConnection::connectToBus(address_, QStringLiteral("tavorine-test-listener"));
    }

private:
    QProcess daemon_;
    QString address_;
};
