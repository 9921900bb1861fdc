#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures live in the Qt shell's static library, whose resource object the linker keeps
// only when something refers to it: every window that shows a picture calls this first.
void LoadArtwork();

// The application icon in every size that was drawn for it.
QIcon ApplicationIcon();

// The 378 x 128 banner of the splash and About windows, sharp at the given number of device
// pixels per pixel: above 1 it is the banner drawn twice as fine.
QPixmap BannerPicture(qreal devicePixelRatio);
