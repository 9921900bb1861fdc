#pragma once

#include <QMargins>

class QWidget;

// The frame (title bar and borders) that the window system draws around a top-level window:
// none until it has told, which many do only once the window is on the screen.
QMargins FrameMargins(const QWidget& window);
