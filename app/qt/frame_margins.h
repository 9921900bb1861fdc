#pragma once

#include <QEvent>
#include <QMargins>

class QWidget;

// The frame (title bar and borders) that the window system draws around a top-level window:
// none until it has told, which many do only once the window is on the screen.
QMargins FrameMargins(const QWidget& window);

// Whether a window's `event` is one after which the window system may have told its frame.
inline bool MayTellTheFrame(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate: return true;
    default: return false;
    }
}
