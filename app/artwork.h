#pragma once

#include <QIcon>

// The pictures live in the Qt shell's static library, whose resource object the linker keeps
// only when something refers to it: every window that shows a picture calls this first.
void LoadArtwork();

// The application icon in every size that was drawn for it.
QIcon ApplicationIcon();
