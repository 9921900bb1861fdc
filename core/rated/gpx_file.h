#pragma once

#include <memory>

#include "core/rated/opened_file.h"

class TRatedFile;
struct TRatedFileSettings;

// A GPX file on its own: scanned from the file the run opened, rewritten through the safe
// replace by the GPX rewriter. Takes any file: what holds no waypoint gives no names.
bool IsGpxFile(TOpenedFile& file);
std::unique_ptr<TRatedFile> MakeGpxFile(TOpenedFile file, const TRatedFileSettings& settings);
