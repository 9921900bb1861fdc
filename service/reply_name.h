#pragma once

#include <string>
#include <string_view>

// The name under which a reply of document name `docName` is kept in the run's private folder,
// the same on every platform, so that every build keeps, finds and misses the same replies.
// A name that some platform would not create as a file of that very name is written with
// escapes: "%" and the two upper-case hex digits of a byte, for "%" itself, for every byte
// outside printable ASCII, for the characters Windows refuses (< > : " / \ | ? *), for the
// first letter of a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, with any
// extension), and for a trailing dot or blank. Different names stay different. A name that is
// no plain file name (IsPlainFileName) stays refused: it gives "", which names no file.
std::string StoredReplyName(std::string_view docName);
