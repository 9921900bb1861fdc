/*
 * Wraps Qt's event delivery so that a std::exception thrown by a handler ends in a message box.
 */
#include "app/qt/error_reporting_application.h"

#include <QMessageBox>

#include <exception>

// QApplication keeps the reference to argc, so the caller's variable must outlive this object.
TErrorReportingApplication::TErrorReportingApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TErrorReportingApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void TErrorReportingApplication::ShowErrorReport(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavorine"), text, QMessageBox::Ok);
    box.exec();
}
