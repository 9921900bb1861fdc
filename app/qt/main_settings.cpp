#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include "app/qt/main.h"
#include "app/qt/settings_store.h"
#include "app/qt/window_placement.h"
#include "ui_main.h"

// The settings kept between runs: the path, where the rating goes and the window's place.
// Each value is applied on its own. A value that cannot be read is reported and its part of
// the window keeps its default, so that one bad value never locks the user out: the next
// close writes all four again and so mends the store.

namespace {

TScreenSpace SpaceOf(const QScreen& screen)
{
    return {screen.geometry(), screen.availableGeometry(), screen.devicePixelRatio()};
}

// The primary screen first, as the placement wants it.
QList<TScreenSpace> Screens()
{
    QList<TScreenSpace> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens << SpaceOf(*primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens << SpaceOf(*screen);
    }
    return screens;
}

// Before the window is first shown the window system has not told its frame yet: the
// style's idea of a title bar stands in for it.
int TitleBarHeight(const QWidget& window)
{
    const int frameTop = window.geometry().top() - window.frameGeometry().top();
    return frameTop > 0 ? frameTop : window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
}

} // namespace

void TWin_Main::LoadSettings()
{
    TSettingsKey key;
    if (!key.IsOpen())
        return;

    if (const std::optional<QString> path = key.ReadString(QStringLiteral("gpxpath")))
        ui->gpxpath->setText(*path);
    if (const std::optional<bool> beginning = key.ReadBool(QStringLiteral("option_beginning"))) {
        ChoosePlacement(*beginning ? TPlacement::beginning : TPlacement::end);
    }
    // Stored positions are taken as they are, even partly off the screen: they are where the
    // user left the window. Only a place whose title bar is on no screen at all (a monitor
    // that has gone) is passed over for the centre, where the user can reach the window.
    const std::optional<qint32> left = key.ReadInteger(QStringLiteral("left"));
    const std::optional<qint32> top = key.ReadInteger(QStringLiteral("top"));
    if (left || top)
        move(StartPosition(left, top, pos(), frameGeometry().size(), TitleBarHeight(*this), Screens()));
}

void TWin_Main::SaveSettings()
{
    TSettingsKey key;
    if (!key.IsOpen())
        return;

    // After a refused write the store is in trouble: one report is enough, and the window
    // closes all the same.
    if (!key.WriteString(QStringLiteral("gpxpath"), ui->gpxpath->text()))
        return;
    if (!key.WriteBool(QStringLiteral("option_beginning"), ChosenPlacement() == TPlacement::beginning))
        return;
    const QScreen* own = screen();
    const QPoint place = own != nullptr ? ToDevicePixels(pos(), SpaceOf(*own)) : pos();
    if (!key.WriteInteger(QStringLiteral("left"), place.x()))
        return;
    key.WriteInteger(QStringLiteral("top"), place.y());
}
