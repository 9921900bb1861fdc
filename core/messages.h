#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/http_failure.h"
#include "core/platform/file_error.h"

// The messages that the ratings job hands to its messenger by name, with what they are about;
// the front ends hold the words (app/common/message_text.h), so that a window can say them in
// its user's language and nothing below the front ends composes a sentence.
enum class TMessageId {
    // The GPX file did not open for reading.
    GpxNotOpened,
    // A work buffer could not be had.
    BufferNotAllocated,
    // The file holds no waypoint.
    NoWaypoints,
    // The run ended without a rating; the file is left alone.
    NoRatings,
    // The run ended with the file rewritten.
    GpxUpdated,
    // A batch of names found no answer: the first failed batch of a run, said once per run.
    RatingsNotFetched,
    // The time-out ended a request that the service never answered, and the run with it.
    SiteNotReached,

    // The rewrite of a file, each with the file and why.
    GpxNotRead,
    GpxNotReplaced,
    TemporaryNotCreated,
    TemporaryNotWritten,

    // A zip that is not rated, as a whole or for one member (`member`), and what about it
    // stopped the run; `size` is the bound that a member or the archive went past.
    ZipNotOpened,
    ZipNotRead,
    ZipNotReplaced,
    NoGpxInZip,
    ZipNotAZip,
    ZipCutShort,
    ZipMemberCutShort,
    ZipSplit,
    ZipTwoEnds,
    ZipMemberEncrypted,
    ZipMemberMethod,
    ZipRecordsDamaged,
    ZipMemberRecordsDamaged,
    ZipMemberSizeWrong,
    ZipMemberCrcWrong,
    ZipMemberOverlaps,
    ZipMemberTooLarge,
    ZipDirectoryTooLarge,
    ZipMemberDataDamaged,
    ZipDataOutsideMembers,
    ZipGpxTooLarge,

    // A GGZ file that is not rated, and what about its index stopped the run: `member` is the
    // data file it is about, `about` the cache code or file name the index gives, `at` the
    // byte of the index the fault lies at.
    GgzNoIndex,
    GgzIndexTooLarge,
    GgzIndexNotXml,
    GgzNotAGgzIndex,
    GgzFileUnnamed,
    GgzFileCrcMissing,
    GgzEntryOutside,
    GgzEntryCodeMissing,
    GgzEntrySpanMissing,
    GgzEntryMarkup,
    GgzFileMissing,
    GgzFileCrcWrong,
    GgzEntryMisplaced,

    // A folder of several files to rate that could not be listed, with the folder and why.
    FolderNotRead,
};

// What the window's status field says, by name: the front ends hold the words.
enum class TStatusId {
    SendingData,
    Cancelled,
    CreatingFile,
    Finished,
};

struct TMessage {
    explicit TMessage(TMessageId id) : id(id) { }
    TMessage(TMessageId id, THttpFailure failure) : id(id), failure(std::move(failure)) { }
    TMessage(TMessageId id, TFileError file) : id(id), file(std::move(file)) { }

    TMessageId id;
    // A service message's address and why the request failed.
    THttpFailure failure;
    // A file message's file and the reason.
    TFileError file;
    // A zip message's member, its name as the archive holds it, and the bound it went past.
    std::string member;
    std::uint64_t size = 0;
    // A GGZ index's fault: the code or file name it lies in (empty when the index gives none),
    // and the byte it lies at.
    std::string about;
    std::uint64_t at = 0;
};
