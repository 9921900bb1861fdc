#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include "app/qt/frame_margins.h"
#include "app/qt/main.h"
#include "app/qt/window_placement.h"

// Where the main window stands: its fixed size, centred on the primary screen, and centred
// again by its frame once the window system has put one around it. Its stored place is
// applied by LoadSettings.

namespace {

constexpr QSize kClientSize(454, 210);

} // namespace

// The client area keeps its size whatever the menu bar needs; the window is placed in the
// middle of the primary screen by its outer size, before it is first shown: by as much of
// its frame as the window system has told by then.
void TWin_Main::FixSizeAndCentre()
{
    centralWidget()->setFixedSize(kClientSize);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();

    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    move(CentredFrameTopLeft(screen->geometry(), size(), FrameMargins(*this)));
    centredAt_ = pos();
}

// A window system tells the frame (title bar and borders) only once the window is on the
// screen, so the first centring could count only the window itself and left the frame half
// a title bar low. As soon as the frame is known, a window that was centred is centred again
// by its frame; a stored half of its place stays, and a window that the user has moved since
// stays where it is.
void TWin_Main::CentreByFrameOnceKnown()
{
    if (!centredAt_ || !isVisible())
        return;
    const QMargins frame = FrameMargins(*this);
    if (frame.isNull())
        return;
    const bool stillCentred = pos() == *centredAt_;
    centredAt_.reset();
    if (!stillCentred)
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = CentredFrameTopLeft(screen->geometry(), size(), frame);
        const TScreenPoint place = RecentredHalves({pos().x(), pos().y()}, centredHalves_, {centre.x(), centre.y()});
        move(place.x, place.y);
    }
}

bool TWin_Main::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (MayTellTheFrame(*event))
        CentreByFrameOnceKnown();
    return handled;
}
