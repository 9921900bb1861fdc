#pragma once

#include <memory>

#include "core/rated/opened_file.h"

class TRatedFile;
struct TRatedFileSettings;

// Whether the file is taken for a zip archive rather than a GPX file: it begins as an archive
// does (with a member's record, the end record of an empty archive, or the mark of a split
// archive), or its name ends in ".zip" in any case. The first bytes decide for a zip whatever its
// name; the name makes a damaged zip, or something else called .zip, refused as a zip with its
// reason instead of scanned for waypoints. No GPX file begins with "PK".
bool IsPocketQueryZip(TOpenedFile& file);

// A pocket query's zip: every GPX member (a name ending in ".gpx" in any case) rated as one run,
// as zip_rated_file.h says.
std::unique_ptr<TRatedFile> MakePocketQueryZip(TOpenedFile file, const TRatedFileSettings& settings);
