/*
 * Turns each archive error code into a fixed English phrase, through one switch over the enum and
 * with no state of its own.
 */
#include "core/zip/zip_error.h"

std::string_view to_string(TZipError error)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a value added to TZipError without a text here. Each text is a string literal, so the
    // returned view stays valid for the whole run.
    switch (error) {
    case TZipError::None: return "no error";
    case TZipError::NotAZip: return "not a zip archive";
    case TZipError::Truncated: return "archive is truncated";
    case TZipError::MultiDisk: return "archive is split over several disks";
    case TZipError::TwoEnds: return "archive comment holds a second end record";
    case TZipError::Encrypted: return "member is encrypted";
    case TZipError::UnsupportedMethod: return "member uses a compression method other than stored or deflated";
    case TZipError::BadRecord: return "archive record is damaged or inconsistent";
    case TZipError::SizeMismatch: return "member size does not match its records";
    case TZipError::CrcMismatch: return "member CRC-32 does not match its records";
    case TZipError::Overlap: return "members overlap each other or the central directory";
    case TZipError::TooLarge: return "member or central directory is larger than the bound";
    case TZipError::BadData: return "member data is not valid deflate data";
    case TZipError::OutOfMemory: return "out of memory";
    case TZipError::ReadFailed: return "read failed";
    case TZipError::WriteFailed: return "write failed";
    }
    // Reached by a value that matches no case, such as an integer cast to the enum.
    return "unknown zip error";
}
