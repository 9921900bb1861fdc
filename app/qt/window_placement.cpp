#include "app/qt/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Stored positions may be anything a 32-bit number holds: the arithmetic is done wide, and
// never with QRect, whose edges would overflow.

namespace {

QRect DeviceArea(const TScreenSpace& screen)
{
    return {screen.geometry.topLeft(), screen.geometry.size() * screen.ratio};
}

int Whole(double value)
{
    return static_cast<int>(std::clamp(
        std::round(value), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The point `origin` + (`point` - `origin`) * `factor`.
QPoint Scaled(QPoint point, QPoint origin, double factor)
{
    return {Whole(origin.x() + (double(point.x()) - origin.x()) * factor),
        Whole(origin.y() + (double(point.y()) - origin.y()) * factor)};
}

bool Overlap(qint64 start, qint64 length, qint64 otherStart, qint64 otherLength)
{
    return start < otherStart + otherLength && otherStart < start + length;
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
    return {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2};
}

bool TitleBarCanBeReached(QPoint topLeft, QSize size, const QList<TScreenSpace>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(), [topLeft, size](const TScreenSpace& screen) {
        const QRect& area = screen.available;
        return Overlap(topLeft.x(), size.width(), area.x(), area.width())
            && Overlap(topLeft.y(), size.height(), area.y(), area.height());
    });
}

QPoint StartPosition(std::optional<int> left, std::optional<int> top, QPoint centred, QSize frameSize,
    int titleBarHeight, const QList<TScreenSpace>& screens)
{
    if ((!left && !top) || screens.isEmpty())
        return centred;
    // A value that is missing keeps its half of the centred place.
    QPoint stored = ToDevicePixels(centred, ScreenHolding(centred, screens));
    if (left)
        stored.setX(*left);
    if (top)
        stored.setY(*top);
    const QPoint place = FromDevicePixels(stored, ScreenHoldingDevicePoint(stored, screens));
    const QSize titleBar(frameSize.width(), std::max(1, titleBarHeight));
    return TitleBarCanBeReached(place, titleBar, screens) ? place : centred;
}
