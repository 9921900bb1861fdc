#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include "app/common/main_settings.h"
#include "app/qt/main.h"
#include "app/qt/settings_store.h"
#include "app/qt/window_placement.h"
#include "ui_main.h"

// The settings kept between runs (app/common/main_settings.h), applied to the window and taken
// from it. A value that cannot be read is reported and its part of the window keeps its
// default, so that one bad value never locks the user out: the next close writes all four
// again and so mends the store.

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
    const TMainSettings stored = LoadMainSettings(key);
    if (stored.gpxpath)
        ui->gpxpath->setText(QString::fromStdString(*stored.gpxpath));
    if (stored.placement)
        ChoosePlacement(*stored.placement);
    if (!stored.left && !stored.top)
        return;
    const QPoint centred = pos();
    const QPoint place
        = StartPosition(stored.left, stored.top, centred, frameGeometry().size(), TitleBarHeight(*this), Screens());
    move(place);
    // A stored half is the user's; a missing one (or a place passed over) stays the centre's,
    // to be centred again by the frame like a first start.
    if (place != centred)
        centredHalves_ = {!stored.left, !stored.top};
    if (centredAt_)
        centredAt_ = place;
}

void TWin_Main::SaveSettings()
{
    // The window closes all the same when the store refuses a value.
    const QScreen* own = screen();
    const QPoint place = own != nullptr ? ToDevicePixels(pos(), SpaceOf(*own)) : pos();
    TSettingsKey key;
    SaveMainSettings(key, {ui->gpxpath->text().toStdString(), ChosenPlacement(), place.x(), place.y()});
}
