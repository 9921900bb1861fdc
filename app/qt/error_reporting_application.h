#pragma once

#include <QApplication>

class QString;

// The application object. An error that escapes an event handler is shown in a modal box
// captioned "Tavorine" with the error icon, and the event loop goes on; without this an
// escaped error would end the program and take the user's window with it.
class TErrorReportingApplication : public QApplication {
    Q_OBJECT

public:
    TErrorReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The default error report: a modal critical box captioned "Tavorine" with an OK button.
    static void ShowErrorReport(const QString& text);
};
