#pragma once

#include <memory>

#include "core/rated/opened_file.h"

class TRatedFile;
struct TRatedFileSettings;

// Whether the file is a Garmin GGZ: a zip that holds the index
// "index/com/garmin/geocaches/v0/index.xml", whatever the file is called.
bool IsGgzFile(TOpenedFile& file);

// A GGZ rated as one run: every data file under "data/" in member order, each that got a rating
// rewritten as the same GPX file alone would be, and the index rewritten after them, byte for
// byte as it was but for the spans, CRCs and rated names that the rewrite changed
// (ggz_index.h). An index that does not match its data is refused before any name goes out,
// with a warning that names the entry, and the file is left as it was.
std::unique_ptr<TRatedFile> MakeGgzFile(TOpenedFile file, const TRatedFileSettings& settings);
