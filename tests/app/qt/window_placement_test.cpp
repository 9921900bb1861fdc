// Where the main window goes, for screens and frames that the test machine does not have:
// centring by the frame, positions in device pixels at any scale, and stored places that no
// screen shows any more.
#include <QtTest>

#include <optional>

#include "app/qt/window_placement.h"

namespace {

// One 1024 x 768 screen with a 40-pixel task bar at the bottom.
const TScreenSpace kSingle{{0, 0, 1024, 768}, {0, 0, 1024, 728}, 1.0};
// A 3840 x 2160 screen at scale 2 to the right of a 1920 x 1080 one at scale 1. Qt keeps
// each screen's corner in device pixels and halves the rest.
const TScreenSpace kLeftScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
const TScreenSpace kRightScreen{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 2.0};
// The whole of one 1920 x 1080 screen at scale 2.
const TScreenSpace kScaled{{0, 0, 960, 540}, {0, 0, 960, 520}, 2.0};

const QSize kFrame(462, 263); // the window with its borders and title bar
constexpr int kTitleBar = 30;

} // namespace

Q_DECLARE_METATYPE(TScreenSpace)
Q_DECLARE_METATYPE(std::optional<int>)

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void centresTheFrameNotTheWindow_data();
    void centresTheFrameNotTheWindow();
    void aboutCentresItsFrameOverItsOwnersFrame_data();
    void aboutCentresItsFrameOverItsOwnersFrame();
    void devicePixelsNameTheSamePlaceAtEveryScale_data();
    void devicePixelsNameTheSamePlaceAtEveryScale();
    void storedPlaceIsTakenWhileTheTitleBarCanBeReached_data();
    void storedPlaceIsTakenWhileTheTitleBarCanBeReached();
};

void WindowPlacementTest::centresTheFrameNotTheWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("topLeft");

    QTest::newRow("no frame yet") << QRect(0, 0, 1024, 768) << QSize(454, 231) << QMargins() << QPoint(285, 268);
    // The title bar raises the frame by half its height, the borders move it by theirs.
    QTest::newRow("title bar and borders")
        << QRect(0, 0, 1024, 768) << QSize(454, 231) << QMargins(4, 28, 4, 4) << QPoint(281, 252);
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << QSize(454, 231) << QMargins(4, 28, 4, 4)
                                   << QPoint(2649, 408);
    // Halves are dropped toward zero, also when the screen is smaller than the window.
    QTest::newRow("odd room") << QRect(0, 0, 1025, 769) << QSize(454, 231) << QMargins() << QPoint(285, 269);
    QTest::newRow("screen too small") << QRect(0, 0, 400, 200) << QSize(454, 231) << QMargins(1, 1, 2, 1)
                                      << QPoint(-28, -16);
}

void WindowPlacementTest::centresTheFrameNotTheWindow()
{
    QFETCH(QRect, area);
    QFETCH(QSize, window);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(CentredFrameTopLeft(area, window, frame), topLeft);
}

void WindowPlacementTest::aboutCentresItsFrameOverItsOwnersFrame_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("topLeft");

    // The About window's own size is 386 x 231; its owner's frame is 462 x 263 at (40, 60).
    QTest::newRow("no frame yet") << QRect(40, 60, 462, 263) << QMargins() << QPoint(78, 76);
    // A title bar of 19 and borders of 1: centring the window alone, and framing it there,
    // would put the frame's top at 57, 9 pixels above the middle.
    QTest::newRow("title bar and borders") << QRect(40, 60, 462, 263) << QMargins(1, 19, 1, 1) << QPoint(77, 66);
    QTest::newRow("144 DPI frame") << QRect(40, 60, 462, 263) << QMargins(2, 29, 2, 2) << QPoint(76, 60);
    // Never past the desktop's top left corner, however small the owner.
    QTest::newRow("owner too small") << QRect(0, 0, 100, 50) << QMargins(1, 19, 1, 1) << QPoint(0, 0);
    QTest::newRow("owner above the desktop") << QRect(300, -200, 462, 263) << QMargins(1, 19, 1, 1) << QPoint(337, 0);
}

void WindowPlacementTest::aboutCentresItsFrameOverItsOwnersFrame()
{
    QFETCH(QRect, owner);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(CentredOverOwner(owner, QSize(386, 231), frame), topLeft);
}

void WindowPlacementTest::devicePixelsNameTheSamePlaceAtEveryScale_data()
{
    QTest::addColumn<TScreenSpace>("screen");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QPoint>("devicePixels");

    QTest::newRow("scale 1") << kSingle << QPoint(100, 60) << QPoint(100, 60);
    QTest::newRow("scale 2") << kScaled << QPoint(100, 60) << QPoint(200, 120);
    QTest::newRow("scale 2, left of the screen") << kScaled << QPoint(-5, -7) << QPoint(-10, -14);
    QTest::newRow("scale 2, second screen") << kRightScreen << QPoint(2020, 50) << QPoint(2120, 100);
    QTest::newRow("scale 1.5") << TScreenSpace{{0, 0, 1280, 720}, {0, 0, 1280, 720}, 1.5} << QPoint(100, 60)
                               << QPoint(150, 90);
}

void WindowPlacementTest::devicePixelsNameTheSamePlaceAtEveryScale()
{
    QFETCH(TScreenSpace, screen);
    QFETCH(QPoint, place);
    QFETCH(QPoint, devicePixels);
    QCOMPARE(ToDevicePixels(place, screen), devicePixels);
    QCOMPARE(FromDevicePixels(devicePixels, screen), place);
}

void WindowPlacementTest::storedPlaceIsTakenWhileTheTitleBarCanBeReached_data()
{
    QTest::addColumn<QList<TScreenSpace>>("screens");
    QTest::addColumn<std::optional<int>>("left");
    QTest::addColumn<std::optional<int>>("top");
    QTest::addColumn<QPoint>("place");

    const QList<TScreenSpace> single{kSingle};
    const QList<TScreenSpace> two{kLeftScreen, kRightScreen};
    const QList<TScreenSpace> scaled{kScaled};
    const std::optional<int> none;
    const QPoint centred(281, 252);

    QTest::newRow("nothing stored") << single << none << none << centred;
    QTest::newRow("on the screen") << single << std::optional(10) << std::optional(20) << QPoint(10, 20);
    QTest::newRow("monitor gone") << single << std::optional(3000) << std::optional(2000) << centred;
    QTest::newRow("left only, on the screen") << single << std::optional(-300) << none << QPoint(-300, 252);
    QTest::newRow("left only, past the right edge") << single << std::optional(1024) << none << centred;
    QTest::newRow("title bar partly above the top")
        << single << std::optional(-5) << std::optional(-7) << QPoint(-5, -7);
    QTest::newRow("title bar wholly above the top") << single << none << std::optional(-30) << centred;
    QTest::newRow("title bar on the task bar only") << single << none << std::optional(728) << centred;
    QTest::newRow("title bar's last pixel on the screen")
        << single << std::optional(-461) << std::optional(0) << QPoint(-461, 0);
    QTest::newRow("title bar's last pixel off the screen")
        << single << std::optional(-462) << std::optional(0) << centred;
    QTest::newRow("all bits set") << single << std::optional(-1) << std::optional(-1) << QPoint(-1, -1);
    QTest::newRow("far beyond any screen")
        << single << std::optional(2147483647) << std::optional(2147483647) << centred;
    QTest::newRow("far before any screen")
        << single << std::optional(-2147483647 - 1) << std::optional(-2147483647 - 1) << centred;
    QTest::newRow("on the second screen, scale 2")
        << two << std::optional(2120) << std::optional(100) << QPoint(2020, 50);
    QTest::newRow("beyond the second screen") << two << std::optional(5760) << std::optional(100) << centred;
    // Stored by a run at scale 1 at (200, 120), shown at scale 2: the same place on the screen.
    QTest::newRow("scale 2") << scaled << std::optional(200) << std::optional(120) << QPoint(100, 60);
    QTest::newRow("scale 2, off the screen") << scaled << std::optional(1920) << std::optional(120) << centred;
}

void WindowPlacementTest::storedPlaceIsTakenWhileTheTitleBarCanBeReached()
{
    QFETCH(QList<TScreenSpace>, screens);
    QFETCH(std::optional<int>, left);
    QFETCH(std::optional<int>, top);
    QFETCH(QPoint, place);
    const QPoint centred(281, 252);
    QCOMPARE(StartPosition(left, top, centred, kFrame, kTitleBar, screens), place);
}

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
