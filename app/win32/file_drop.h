#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "app/common/dropped_file.h"

// What a drop on the window (WM_DROPFILES) puts into its path box: one file or folder, several
// files by their folder, or a refusal (app/common/dropped_file.h). Takes the drop over: it is
// finished here on every way out, and its handle is gone afterwards.
TDroppedPath<std::wstring> DroppedGpx(HDROP drop);
