#pragma once

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

// The file of a drop on the window (WM_DROPFILES), which goes into its path box, or none when
// the drop held no single file (app/common/dropped_file.h). Takes the drop over: it is
// finished here on every way out, and its handle is gone afterwards.
std::optional<std::wstring> DroppedGpx(HDROP drop);
