#pragma once

#include <optional>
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
    IsFolder,         // the path to be rated names a folder
    IsPipe,           // ... a pipe
    IsSocket,         // ... a socket
    IsDevice,         // ... a device
    NoFileInFolder,   // a folder to rate holds no file of a kind that is rated
    NoFileInFolders,  // ... nor do any of several folders
};

// A refusal as a reason: the file layer carries every reason as a string, the system's words
// or one of these, and only the front end puts a refusal into words (app/common/message_text.h).
// The form starts with a control character, which no system's words do.
std::string_view ReasonFor(TFileRefusal refusal);

// The refusal that `reason` stands for, when it stands for one rather than the system's words.
std::optional<TFileRefusal> RefusalIn(std::string_view reason);
