// An error that escapes an event handler is shown in the default error report, a modal
// critical box captioned "Tavorine", and the program goes on.

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

#include "app/qt/error_reporting_application.h"

namespace {

// Answers the next modal box as the user would, after noting what it showed.
struct TShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

void AnswerNextBox(TShownBox& shown)
{
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            AnswerNextBox(shown);
            return;
        }
        shown = {box->windowTitle(), box->text(), box->icon(), true};
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

class ErrorReportTest : public QObject {
    Q_OBJECT

private slots:
    void escapedErrorIsReportedAndTheLoopGoesOn();
};

void ErrorReportTest::escapedErrorIsReportedAndTheLoopGoesOn()
{
    QPushButton failing(QStringLiteral("Fails"));
    int clicks = 0;
    connect(&failing, &QPushButton::clicked, [&clicks] {
        if (++clicks == 1)
            throw std::runtime_error("Invalid data type for 'left'");
    });
    TShownBox shown;
    AnswerNextBox(shown);

    QTest::mouseClick(&failing, Qt::LeftButton);

    QVERIFY(shown.seen);
    QCOMPARE(shown.caption, QStringLiteral("Tavorine"));
    QCOMPARE(shown.text, QStringLiteral("Invalid data type for 'left'"));
    QCOMPARE(shown.icon, QMessageBox::Critical);

    // The same handler works again afterwards.
    QTest::mouseClick(&failing, Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

int main(int argc, char** argv)
{
    TErrorReportingApplication application(argc, argv);
    ErrorReportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "error_report_test.moc"
