/*
 * Turns a stored frame position into a place in Qt's units, or falls back to the centred one.
 * StartPosition leads the way: it fills a missing coordinate from the centred place in device
 * pixels, converts the result back through the screen that holds it, and keeps it only if the
 * title bar can be reached. The centring and the reach test themselves are done by functions on
 * plain points and rectangles, for which the small helpers here convert Qt's types.
 */
#include "app/qt/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/common/start_position.h"

// Stored positions may be anything a 32-bit number holds: the arithmetic is done wide, and
// never with QRect, whose edges would overflow.

namespace {

// Only the size is scaled: a 1920 x 1080 screen at (1920, 0) with ratio 1.5 covers 2880 x 1620
// device pixels from that same corner.
QRect DeviceArea(const TScreenSpace& screen)
{
    return {screen.geometry.topLeft(), screen.geometry.size() * screen.ratio};
}

int Whole(double value)
{
    // The clamp must come before the cast, because converting a double outside int's range is
    // undefined.
    return static_cast<int>(std::clamp(
        std::round(value), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The point `origin` + (`point` - `origin`) * `factor`.
QPoint Scaled(QPoint point, QPoint origin, double factor)
{
    // With origin 1920, point 2020 and factor 1.5 this gives 1920 + 100 * 1.5 = 2070. Widening to
    // double before subtracting keeps far apart values from overflowing.
    return {Whole(origin.x() + (double(point.x()) - origin.x()) * factor),
        Whole(origin.y() + (double(point.y()) - origin.y()) * factor)};
}

TScreenRect Rect(const QRect& area)
{
    // Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(), which are
    // one less.
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}

TScreenPoint Point(QPoint point)
{
    return {point.x(), point.y()};
}

} // namespace

QPoint ToDevicePixels(QPoint point, const TScreenSpace& screen)
{
    return Scaled(point, screen.geometry.topLeft(), screen.ratio);
}

QPoint FromDevicePixels(QPoint point, const TScreenSpace& screen)
{
    return Scaled(point, screen.geometry.topLeft(), 1.0 / screen.ratio);
}

const TScreenSpace& ScreenHolding(QPoint point, const QList<TScreenSpace>& screens)
{
    const auto holding = std::find_if(screens.cbegin(), screens.cend(),
        [point](const TScreenSpace& screen) { return screen.geometry.contains(point); });
    // The result refers into the caller's list, so it must not outlive that list.
    return holding != screens.cend() ? *holding : screens.constFirst();
}

const TScreenSpace& ScreenHoldingDevicePoint(QPoint point, const QList<TScreenSpace>& screens)
{
    const auto holding = std::find_if(screens.cbegin(), screens.cend(),
        [point](const TScreenSpace& screen) { return DeviceArea(screen).contains(point); });
    return holding != screens.cend() ? *holding : screens.constFirst();
}

QPoint CentredFrameTopLeft(const QRect& area, QSize windowSize, const QMargins& frame)
{
    const QSize outer = windowSize.grownBy(frame);
    const TScreenPoint place = CentredPosition(Rect(area), {outer.width(), outer.height()});
    return {place.x, place.y};
}

QPoint CentredOverOwner(const QRect& ownerFrame, QSize windowSize, const QMargins& frame)
{
    const QPoint place = CentredFrameTopLeft(ownerFrame, windowSize, frame);
    // Each coordinate is limited by itself: (-40, 25) becomes (0, 25).
    return {std::max(0, place.x()), std::max(0, place.y())};
}

bool TitleBarCanBeReached(QPoint topLeft, QSize size, const QList<TScreenSpace>& screens)
{
    std::vector<TScreenRect> workAreas;
    for (const TScreenSpace& screen : screens)
        workAreas.push_back(Rect(screen.available));
    // The four arguments select the overload on plain rectangles, so this is no recursion.
    return ::TitleBarCanBeReached(Point(topLeft), size.width(), size.height(), workAreas);
}

QPoint StartPosition(std::optional<int> left, std::optional<int> top, QPoint centred, QSize frameSize,
    int titleBarHeight, const QList<TScreenSpace>& screens)
{
    // Leaving here on an empty list also meets the precondition of both screen lookups below.
    if ((!left && !top) || screens.isEmpty())
        return centred;
    // A value that is missing keeps its half of the centred place.
    const TScreenPoint storedPoint
        = StoredPlace(left, top, Point(ToDevicePixels(centred, ScreenHolding(centred, screens))));
    const QPoint stored(storedPoint.x, storedPoint.y);
    const QPoint place = FromDevicePixels(stored, ScreenHoldingDevicePoint(stored, screens));
    // At least one row is tested, since a bar of no height could overlap nothing.
    const QSize titleBar(frameSize.width(), std::max(1, titleBarHeight));
    return TitleBarCanBeReached(place, titleBar, screens) ? place : centred;
}
