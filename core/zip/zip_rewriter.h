#pragma once

#include <cstddef>
#include <vector>

#include "core/zip/zip_error.h"

class TZipArchive;
class TZipSink;
class TZipSource;

// A member whose content is to be replaced, and its new (inflated) bytes.
struct TZipReplacement {
    std::size_t member = 0; // its index in the archive's Members()
    TZipSource* content = nullptr;
};

// Writes `archive` anew to `out`: every member in the same order, with the same name, times,
// attributes, comment and extra fields, and the same archive comment. A member that is not
// replaced is copied as it lies, local header, compressed bytes and data descriptor unchanged.
// A replaced member is deflated anew from its content, keeps its local header's fields but for
// method, sizes and CRC, and has a data descriptor only when it had one before; its content is
// read twice when it has none, since its sizes come before its data. ZIP64 fields and end
// records are written where a value needs them and wherever the archive had them.
//
// The content is only ever read; nothing checks it is GPX. On an error `out` holds part of an
// archive and must be thrown away.
TZipError RewriteArchive(const TZipArchive& archive, const std::vector<TZipReplacement>& replacements, TZipSink& out);
