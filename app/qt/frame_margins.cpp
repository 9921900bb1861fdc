/*
 * Measures a window's frame as the gap on each side between its outer and inner rectangles.
 */
#include "app/qt/frame_margins.h"

#include <QRect>
#include <QWidget>

QMargins FrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom()};
}
