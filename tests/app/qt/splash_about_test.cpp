// The splash and About windows: their layout, their texts, how long the splash stays, and
// where the About window opens.
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/qt/about.h"
#include "app/qt/artwork.h"
#include "app/qt/main.h"
#include "app/qt/program_windows.h"
#include "app/qt/splash.h"
#include "core/waypoints.h"

namespace {

// Builds a splash, running `check` on it while its constructor's modal loop is turning; the
// splash's own timer then closes it. `ran` tells whether the check got to run at all.
std::unique_ptr<TWin_Splash> BuildSplash(
    int showMilliseconds, const std::function<void(TWin_Splash&)>& check, bool& ran)
{
    ran = false;
    QTimer::singleShot(0, [&] {
        auto* splash = qobject_cast<TWin_Splash*>(QApplication::activeModalWidget());
        QVERIFY(splash);
        check(*splash);
        ran = true;
    });
    return std::make_unique<TWin_Splash>(nullptr, showMilliseconds);
}

bool WhileSplashShows(int showMilliseconds, const std::function<void(TWin_Splash&)>& check)
{
    bool ran = false;
    BuildSplash(showMilliseconds, check, ran);
    return ran;
}

QPoint CentredIn(const QRect& area, const QSize& size)
{
    return {std::max(0, area.left() + (area.width() - size.width()) / 2),
        std::max(0, area.top() + (area.height() - size.height()) / 2)};
}

} // namespace

class SplashAboutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void splashIsTheBannerInABlackFrameWithTheVersion();
    void splashStaysThreeSecondsUnlessToldOtherwise();
    void splashClosesItselfAndOnlyThenReturns();
    void aboutShowsItsTextsAndOneFocusableButton();
    void aboutCentresOverTheMainWindowOnlyTheFirstTime();
    void aboutCloseButtonAndCloseBoxEndTheModalDisplay();
    void helpMenuOpensTheOneAboutWindow();
    void splashTakesNoInputWhileItCounts();
    void aboutCloseAnswersEnter_data();
    void aboutCloseAnswersEnter();
    void aboutTextsAreNotClipped();
    void picturesAreDrawnForTheScreensScale();

private:
    // The main window reads the settings as it is built: they come from a folder of the test's.
    QTemporaryDir settingsFolder_;
    TWaypoints waypoints_;
};

void SplashAboutTest::initTestCase()
{
    QVERIFY(settingsFolder_.isValid());
    QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, settingsFolder_.path());
}

void SplashAboutTest::splashIsTheBannerInABlackFrameWithTheVersion()
{
    const bool ran = WhileSplashShows(50, [](TWin_Splash& splash) {
        QVERIFY(splash.isVisible());
        QVERIFY(splash.isModal());
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(splash.size(), QSize(386, 136));
        QCOMPARE(splash.pos(),
            CentredIn(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualSize()), QSize(386, 136)));

        auto* image = splash.findChild<QLabel*>("Image1");
        QVERIFY(image);
        QCOMPARE(image->geometry(), QRect(4, 4, 378, 128));
        QCOMPARE(image->pixmap().size(), QSize(378, 128));

        auto* version = splash.findChild<QLabel*>("version");
        QVERIFY(version);
        QCOMPARE(version->text(), QString("Version 1.01"));
        QCOMPARE(version->pos(), QPoint(25, 97));
        QCOMPARE(version->font().pixelSize(), 13);
        QVERIFY(version->font().bold());
        QCOMPARE(version->palette().color(QPalette::WindowText), QColor(Qt::white));
        QVERIFY(version->width() >= version->fontMetrics().horizontalAdvance(version->text()));

        // The frame around the banner is the window's own black.
        const QImage shot = splash.grab().toImage();
        QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(384, 134), QColor(Qt::black));
        QVERIFY(shot.pixelColor(100, 20) != QColor(Qt::black));
    });
    QVERIFY(ran);
}

void SplashAboutTest::splashStaysThreeSecondsUnlessToldOtherwise()
{
    QCOMPARE(TWin_Splash::kShowMilliseconds, 3000);
    const bool ran = WhileSplashShows(TWin_Splash::kShowMilliseconds, [](TWin_Splash& splash) {
        auto* closetimer = splash.findChild<QTimer*>("closetimer");
        QVERIFY(closetimer);
        QVERIFY(closetimer->isActive());
        QCOMPARE(closetimer->interval(), 3000);
        // Stand in for the timer's tick rather than wait three seconds for it.
        splash.closetimerTimer();
    });
    QVERIFY(ran);
}

void SplashAboutTest::splashClosesItselfAndOnlyThenReturns()
{
    // The start-up builds the main window hidden, then the splash; the main window stays
    // hidden for as long as the splash is up, and the splash's constructor returns only once
    // its timer has closed it.
    TWin_Main mainWindow(waypoints_, {});
    bool ran = false;
    const std::unique_ptr<TWin_Splash> splash = BuildSplash(
        30,
        [&](TWin_Splash& shown) {
            QVERIFY(shown.isVisible());
            QVERIFY(!mainWindow.isVisible());
            QCOMPARE(QApplication::topLevelWidgets().count(&mainWindow), 1);
            QVERIFY(shown.findChild<QTimer*>("closetimer")->isActive());
        },
        ran);
    QVERIFY(ran);
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->findChild<QTimer*>("closetimer")->isActive());
    QCOMPARE(splash->result(), int(QDialog::Rejected));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void SplashAboutTest::aboutShowsItsTextsAndOneFocusableButton()
{
    TWin_About about;
    QVERIFY(!about.isVisible());
    QCOMPARE(about.windowTitle(), QString("About Tavorine"));
    QCOMPARE(about.size(), QSize(378, 197));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    auto* image = about.findChild<QLabel*>("Image1");
    QVERIFY(image);
    QCOMPARE(image->geometry(), QRect(0, 0, 378, 128));
    QCOMPARE(image->pixmap().size(), QSize(378, 128));

    auto* version = about.findChild<QLabel*>("version");
    QVERIFY(version);
    QCOMPARE(version->text(), QString("Version 1.01"));
    QCOMPARE(version->pos(), QPoint(21, 99));
    about.ensurePolished();
    QCOMPARE(version->font().pixelSize(), 13);
    QVERIFY(version->font().bold());

    auto* panel2 = about.findChild<QWidget*>("Panel2");
    auto* panel1 = about.findChild<QWidget*>("Panel1");
    QVERIFY(panel1 && panel2);
    QCOMPARE(panel2->geometry(), QRect(0, 127, 378, 1));
    QCOMPARE(panel1->geometry(), QRect(0, 128, 378, 69));

    auto* label = about.findChild<QLabel*>("Label1");
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), panel1);
    QCOMPARE(label->geometry(), QRect(5, 5, 331, 26));
    QVERIFY(label->wordWrap());
    QVERIFY(!label->text().isEmpty());
    // The acknowledgement fits its two lines.
    QVERIFY(label->heightForWidth(331) <= 2 * label->fontMetrics().lineSpacing() + 2);

    auto* close = about.findChild<QPushButton*>("close");
    QVERIFY(close);
    QCOMPARE(close->parentWidget(), panel1);
    QCOMPARE(close->geometry(), QRect(295, 36, 75, 25));
    QCOMPARE(close->text(), QString("Close"));
    QCOMPARE(close->toolTip(), QString("Click to close this window"));
    QList<QWidget*> focusable;
    for (QWidget* child : about.findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            focusable << child;
    QCOMPARE(focusable, QList<QWidget*>{close});

    const QImage shot = about.grab().toImage();
    QCOMPARE(shot.pixelColor(200, 127), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(200, 130), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(2, 190), QColor(Qt::white));
}

void SplashAboutTest::aboutCentresOverTheMainWindowOnlyTheFirstTime()
{
    TWin_Main mainWindow(waypoints_, {});
    mainWindow.move(40, 60);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    TWin_About about(&mainWindow);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QPoint first = CentredIn(mainWindow.frameGeometry(), about.frameGeometry().size());
    QCOMPARE(about.frameGeometry().topLeft(), first);
    about.closeClick();
    QVERIFY(!about.isVisible());

    // The main window moves; the About window opens again at its own earlier place.
    mainWindow.move(300, 320);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.frameGeometry().topLeft(), first);
    about.closeClick();

    // Centring never pushes it past the desktop's top left corner.
    QWidget tiny;
    tiny.setGeometry(0, 0, 100, 50);
    TWin_About aboutTiny(&tiny);
    aboutTiny.show();
    QVERIFY(QTest::qWaitForWindowExposed(&aboutTiny));
    QCOMPARE(aboutTiny.frameGeometry().topLeft(), QPoint(0, 0));
}

void SplashAboutTest::aboutCloseButtonAndCloseBoxEndTheModalDisplay()
{
    TWin_Main mainWindow(waypoints_, {});
    mainWindow.show();
    TWin_About about(&mainWindow);

    QTimer::singleShot(0, &about, [&] {
        QVERIFY(about.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), &about);
        QTest::mouseClick(about.findChild<QPushButton*>("close"), Qt::LeftButton);
    });
    about.exec();
    QVERIFY(!about.isVisible());

    // The same object opens again, with the same contents, and its close box ends it too.
    QTimer::singleShot(0, &about, [&] {
        QCOMPARE(about.findChild<QLabel*>("version")->text(), QString("Version 1.01"));
        about.close();
    });
    about.exec();
    QVERIFY(!about.isVisible());
}

void SplashAboutTest::helpMenuOpensTheOneAboutWindow()
{
    TWin_Main mainWindow(waypoints_, {});
    mainWindow.show();
    TWin_About about(&mainWindow);
    Win_About = &about;

    int shown = 0;
    const auto closeWhenShown = [&] {
        QTRY_COMPARE(QApplication::activeModalWidget(), &about);
        ++shown;
        about.closeClick();
    };
    for (int time = 0; time < 2; ++time) {
        QTimer::singleShot(0, &about, closeWhenShown);
        mainWindow.aboutClick();
        QVERIFY(!about.isVisible());
    }
    QCOMPARE(shown, 2);
    Win_About = nullptr;
}

// Esc and the window system's close request (Alt+F4) leave the splash up; its timer alone
// closes it.
void SplashAboutTest::splashTakesNoInputWhileItCounts()
{
    bool ran = false;
    bool stayedUp = false;
    const std::unique_ptr<TWin_Splash> splash = BuildSplash(
        300,
        [&](TWin_Splash& shown) {
            QTest::keyClick(&shown, Qt::Key_Escape);
            QVERIFY(shown.isVisible());
            QVERIFY(!shown.close());
            QVERIFY(shown.isVisible());
            stayedUp = QApplication::activeModalWidget() == &shown;
        },
        ran);
    QVERIFY(ran);
    QVERIFY(stayedUp);
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->findChild<QTimer*>("closetimer")->isActive());
}

void SplashAboutTest::aboutCloseAnswersEnter_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void SplashAboutTest::aboutCloseAnswersEnter()
{
    QFETCH(int, key);
    TWin_Main mainWindow(waypoints_, {});
    mainWindow.show();
    TWin_About about(&mainWindow);
    bool focused = false;
    QTimer::singleShot(0, &about, [&] {
        QTRY_COMPARE(QGuiApplication::focusWindow(), about.windowHandle());
        focused = QApplication::focusWidget() == about.findChild<QPushButton*>("close");
        QTest::keyClick(about.windowHandle(), Qt::Key(key));
        if (about.isVisible()) // leave no window open should the test fail
            about.reject();
    });
    const int result = about.exec();
    QVERIFY(focused);
    QVERIFY(!about.isVisible());
    QCOMPARE(result, int(QDialog::Rejected));
}

// Every text keeps its descenders: each label is at least as high as its text needs. (Run at
// a scale factor of 2 too.)
void SplashAboutTest::aboutTextsAreNotClipped()
{
    TWin_About about;
    about.ensurePolished();
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->width(), 1000), int(label->alignment()) | Qt::TextWordWrap, label->text());
        QVERIFY2(needed.height() <= label->height(),
            qPrintable(QStringLiteral("%1: %2 high for %3")
                           .arg(label->objectName())
                           .arg(label->height())
                           .arg(needed.height())));
        if (label->wordWrap())
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->objectName()));
        QVERIFY2(label->geometry().bottom() < label->parentWidget()->height(), qPrintable(label->objectName()));
    }
    // The thanks end above the Close button's row.
    QVERIFY(about.findChild<QLabel*>("Label1")->geometry().bottom() < about.findChild<QPushButton*>("close")->y());
}

// On a screen scaled by 2 the banner is the one drawn twice as fine, not the small one blown
// up; the icon comes in twice its small sizes too. (Run at a scale factor of 2 too.)
void SplashAboutTest::picturesAreDrawnForTheScreensScale()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const auto checkBanner = [ratio](QWidget& window) {
        const QPixmap banner = window.findChild<QLabel*>("Image1")->pixmap();
        QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(378, 128));
        QCOMPARE(banner.devicePixelRatio(), std::max(1.0, ratio));
        QCOMPARE(banner.size(), QSize(378, 128) * std::max(1.0, ratio));
    };
    TWin_About about;
    checkBanner(about);
    bool ran = false;
    BuildSplash(
        30, [&](TWin_Splash& splash) { checkBanner(splash); }, ran);
    QVERIFY(ran);

    const QList<QSize> sizes = ApplicationIcon().availableSizes();
    for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(96, 96)})
        QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("%1 x %1").arg(size.width())));
}

QTEST_MAIN(SplashAboutTest)
#include "splash_about_test.moc"
