#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/zip/zip_error.h"

class TZipSource;
class TZipSink;

// No member inflates to more than this. A member is held in memory while it is scanned and while
// it is rewritten, one member at a time. A pocket query holds at most 1,000 caches, about 10 MB
// of GPX; a GGZ's data files hold a few thousand caches each, tens of megabytes, and a GGZ of
// 100,000 caches with long logs in one data file is about 1 GB. So 1 GiB takes every real file,
// and a zip bomb of a few kilobytes cannot take more memory than that.
inline constexpr std::uint64_t kMaxInflatedSize = std::uint64_t{1} << 30;
// All the GPX members of one zip together: what the scan reads, and what the rewrite may write.
inline constexpr std::uint64_t kMaxInflatedTotal = std::uint64_t{4} << 30;
// The central directory is read whole: 200,000 members with long names and extras fit in a
// few megabytes.
inline constexpr std::uint64_t kMaxCentralDirectorySize = std::uint64_t{64} << 20;

struct TZipLimits {
    std::uint64_t maxInflatedSize = kMaxInflatedSize;
    std::uint64_t maxInflatedTotal = kMaxInflatedTotal;
    std::uint64_t maxCentralDirectorySize = kMaxCentralDirectorySize;
};

// How a member's data ends: with the sizes and CRC in its local header, or in a data
// descriptor after the data (written by programs that stream), with or without the
// descriptor's signature, with 4-byte or 8-byte (ZIP64) sizes.
enum class TZipDescriptor { None, Plain, Signed, Zip64Plain, Zip64Signed };

// One member as its central directory record and local record describe it. Names and comments
// are bytes as stored: UTF-8 when utf8Name() says so, else in whatever code page the writer
// used (IBM 437 by custom). They are never made into paths.
struct TZipMember {
    std::string name;
    std::string comment;
    std::string centralExtra; // the central record's extra fields as stored
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modifiedTime = 0;
    std::uint16_t modifiedDate = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;

    // Where the member lies: its local header, its data, and one past its data descriptor.
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t recordEnd = 0;
    TZipDescriptor descriptor = TZipDescriptor::None;

    // Which central fields the writer put in the ZIP64 extra field; a rewrite keeps them there.
    bool zip64Uncompressed = false;
    bool zip64Compressed = false;
    bool zip64Offset = false;
    bool zip64Disk = false;

    bool utf8Name() const;
    bool stored() const;
};

// The end of the archive as it was written, so that a rewrite can write it the same way.
struct TZipEnd {
    bool zip64 = false; // there is a ZIP64 end record and locator
    std::uint16_t zip64VersionMadeBy = 0;
    std::uint16_t zip64VersionNeeded = 0;
    std::string zip64Extensible; // the ZIP64 end record's extensible data
    bool entriesMarked = false;  // the end record's counts hold 0xffff
    bool sizeMarked = false;     // its directory size holds 0xffffffff
    bool offsetMarked = false;   // its directory offset holds 0xffffffff
    std::uint64_t centralOffset = 0;
    std::uint64_t centralSize = 0;
};

// An archive read from its central directory and checked: every member is stored or deflated,
// unencrypted, on one disk, with a local record that agrees with the central one, inside the
// file and clear of every other member and of the directory. Member data is not read until
// asked for.
class TZipArchive {
public:
    // `source` must outlive the archive.
    TZipError Open(TZipSource& source, TZipLimits limits = {});

    const std::vector<TZipMember>& Members() const { return members_; }
    const std::string& Comment() const { return comment_; }
    const TZipEnd& End() const { return end_; }
    const TZipLimits& Limits() const { return limits_; }
    TZipSource& Source() const { return *source_; }
    // The name, as stored, of the member that Open refused the archive for, when the refusal
    // was about one member; empty when it was about the whole archive. For the user's message.
    const std::string& RefusedMember() const { return refusedMember_; }

    // Gives the member's inflated bytes to `sink` as they come, in blocks, and checks at the end
    // that their size and CRC are those the records state. Refuses a member that states a size
    // past the bound before writing anything, and one whose data inflates past its stated size
    // as soon as it does, so that the sink never gets more than the bound. On an error the sink
    // may have got part of the member.
    TZipError Inflate(std::size_t member, TZipSink& sink) const;
    // Inflate into nothing: the member's data is whole and matches its records.
    TZipError Verify(std::size_t member) const;

private:
    TZipError Read(TZipSource& source);

    TZipSource* source_ = nullptr;
    TZipLimits limits_;
    std::vector<TZipMember> members_;
    std::string comment_;
    TZipEnd end_;
    std::string refusedMember_;
};
