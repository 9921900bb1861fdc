#pragma once

#include <string>
#include <string_view>

// Why a file operation failed, taken where it failed, so that the message can say which file
// and why: the file it failed on and the reason, in the system's words (strerror on POSIX,
// FormatMessage on Windows) when a system call failed, or in the program's own words when the
// program refused the file itself.
struct TFileError {
    std::string path;
    std::string reason;
};

// The system's words for the error that the last failed system call left (errno, or
// GetLastError on Windows). Call it at once, before anything else can change that error.
std::string LastSystemReason();

// The files the program refuses, although no system call failed.
enum class TFileRefusal {
    NotAPlainFile,    // a folder, a pipe, a device, a link, a file of several names
    FileBeingRead,    // a copy would be written over the file being read
    InUse,            // another run holds it
    ChangedSinceRead, // the file is no longer the one that was read
    ReadOnly,         // the file carries no write permission
    NotYours,         // a folder that another user owns
};

std::string_view ReasonFor(TFileRefusal refusal);

// The message about a failed file operation: `text` as its first line, unchanged, then the
// file and the reason on a second line ("/home/me/caches.gpx: Permission denied"). Without a
// file or a reason, `text` alone.
std::string FileMessage(std::string_view text, const TFileError& error);
