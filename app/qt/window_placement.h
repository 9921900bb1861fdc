#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the main window goes: the rule of app/common/start_position.h on Qt's screens, whose
// distances are scaled, free of any window, so that it can be checked for screens and frames
// that the test machine does not have.

// One screen as Qt reports it: its area and the part of it left free by panels and task
// bars, both in Qt's own (scaled) units, and how many device pixels make one such unit.
struct TScreenSpace {
    QRect geometry;
    QRect available;
    qreal ratio = 1.0;
};

// The stored position is kept in device pixels, the one unit that names the same place on
// the screen whatever scale factor the next run has. Qt keeps each screen's top left corner
// in device pixels and scales only the distances from it.
QPoint ToDevicePixels(QPoint point, const TScreenSpace& screen);
QPoint FromDevicePixels(QPoint point, const TScreenSpace& screen);

// The screen whose area holds `point` (in Qt's units, or in device pixels); the first screen,
// which is the primary one, when none does. `screens` must not be empty.
const TScreenSpace& ScreenHolding(QPoint point, const QList<TScreenSpace>& screens);
const TScreenSpace& ScreenHoldingDevicePoint(QPoint point, const QList<TScreenSpace>& screens);

// The top left corner of the window's frame that puts the frame in the middle of `area`:
// the window's own size and its frame around it, whole pixels, halves dropped toward zero.
QPoint CentredFrameTopLeft(const QRect& area, QSize windowSize, const QMargins& frame);

// The top left corner of a window's frame that puts the frame in the middle of its owner's
// frame, `ownerFrame`, but never past the desktop's top left corner: the About window's place.
QPoint CentredOverOwner(const QRect& ownerFrame, QSize windowSize, const QMargins& frame);

// True when some part of the title bar, at `topLeft` and of `size`, lies on a screen's free
// area, so that the user can take hold of the window and drag it.
bool TitleBarCanBeReached(QPoint topLeft, QSize size, const QList<TScreenSpace>& screens);

// Where the window goes at start, given the stored left and top edges of its frame in device
// pixels (either may be missing), the place it was centred at, the frame's size and the
// height of its title bar. A stored position that would leave the whole title bar off every
// screen is not used: the window stays centred.
QPoint StartPosition(std::optional<int> left, std::optional<int> top, QPoint centred, QSize frameSize,
    int titleBarHeight, const QList<TScreenSpace>& screens);
