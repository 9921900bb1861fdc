#pragma once

#include <string>
#include <string_view>

#include "core/placement.h"

class TByteSource;
class TGpxLayout;
class TOffsetMap;
class TOutputFile;
class TWaypoints;

// How a rewrite into a sink ended.
enum class TGpxRewriteResult {
    Written,     // the whole output went to the sink
    OutOfMemory, // a buffer could not be had
    ReadFailed,  // the source failed, or no longer holds what its layout says
    WriteFailed, // the sink refused bytes
};

// What the rewrite reads: the bytes of a GPX file and the layout that their scan made
// (gpx_layout.h), which must be of these very bytes.
struct TGpxRewriteSource {
    TByteSource& bytes;
    const TGpxLayout& layout;
};

// Rewrites the GPX bytes of `source` into `sink` so that the description and the cache name of
// every rated waypoint of `list` carry its rating, with CR LF line ends: the runs between the
// edited lines are copied as they lie, a carriage return put before each bare line feed. Opens
// nothing and replaces nothing: the caller owns both ends, and flushes or closes the sink.
// With `map`, each edit is noted there, so that any offset of the input can be moved to where its
// byte went in the output. On a failure the sink holds part of the output and must be dropped.
TGpxRewriteResult RewriteGpxStream(const TGpxRewriteSource& source, const TWaypoints& list, TPlacement placement,
    TOutputFile& sink, TOffsetMap* map = nullptr);

// Puts `rating` into an element's `text` at `placement`, escaped for where it goes: inside the
// CDATA section when the text is one, as character references otherwise. A value that is no
// placement leaves the text as it is.
void AddRatingToText(std::string& text, std::string_view rating, TPlacement placement);
