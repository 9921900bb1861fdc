#pragma once

#include <string_view>

// Why an archive cannot be read or rewritten. The caller turns these into the user's words; the
// texts of to_string are for logs and test output.
enum class TZipError {
    None,
    NotAZip,           // no end record, and the file does not begin like an archive
    Truncated,         // a record or a member's data runs past the end of the file
    MultiDisk,         // split or spanned over several files or disks
    TwoEnds,           // a second end record hides in the comment: readers would see different members
    Encrypted,         // a member is encrypted (traditional, strong or AES)
    UnsupportedMethod, // a member is neither stored nor deflated
    BadRecord,         // a record that is not what its place says, or contradicts another
    SizeMismatch,      // a member's data is not of the size its records state
    CrcMismatch,       // a member's data does not have the CRC-32 its records state
    Overlap,           // members overlap each other or the central directory
    TooLarge,          // a member inflates past the bound, or the directory passes its own
    BadData,           // a member's deflated data is not valid deflate
    OutOfMemory,       // zlib or a buffer could not get its memory
    ReadFailed,        // the archive or a replacement could not be read
    WriteFailed,       // the output refused bytes
};

std::string_view to_string(TZipError error);
