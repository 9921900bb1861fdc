#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/zip/zip_error.h"

class TZipArchive;
class TZipSink;
class TZipSource;

// Gives a member's new (inflated) content to the sink as it comes; TZipError::None when it gave
// all of it. The writer deflates it into memory as it comes, once.
using TZipContent = std::function<TZipError(TZipSink& sink)>;

// Writes a new archive from `archive` to `out`, member by member in the order the caller picks:
// a member copied as it lies (local header, compressed bytes and data descriptor unchanged), or
// one whose new content the caller gives, which is deflated once, in memory, and goes out with
// its sizes and CRC in its local header (and in its data descriptor too when it had one: the
// header's then hold zero, as the format asks). So a member can be written after the others,
// from what their rewrites did. Finish writes the central directory in the archive's own order,
// with the same names, times, attributes, comments and extra fields, and the end records with
// the archive comment; ZIP64 fields and records go where a value needs them and wherever the
// archive had them. Every member must have been written once before Finish. Errors stick: after
// one, every call gives it again, and `out` holds part of an archive that must be thrown away.
class TZipWriter {
public:
    TZipWriter(const TZipArchive& archive, TZipSink& out);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    TZipError Copy(std::size_t member);
    TZipError Write(std::size_t member, const TZipContent& content);
    TZipError Finish();
    // Whether `member` is yet to be written.
    bool Pending(std::size_t member) const;
    // The bytes handed to `out` so far.
    std::uint64_t Written() const;

private:
    struct TState;
    TZipError Fail(TZipError error);
    std::unique_ptr<TState> state_;
};

// A member whose content is to be replaced, and its new (inflated) bytes.
struct TZipReplacement {
    std::size_t member = 0; // its index in the archive's Members()
    TZipSource* content = nullptr;
};

// Writes `archive` anew to `out` through TZipWriter: every member in the same order, a replaced
// one deflated anew from its content (read once), every other one copied as it lies. A replaced
// member keeps its local header's fields but for method, sizes and CRC, and has a data
// descriptor only when it had one before.
//
// The content is only ever read; nothing checks it is GPX. On an error `out` holds part of an
// archive and must be thrown away.
TZipError RewriteArchive(const TZipArchive& archive, const std::vector<TZipReplacement>& replacements, TZipSink& out);
