#pragma once

#include <optional>
#include <string>

// The folder where Tavorine keeps its working files (the temporary copy of a GPX file, the
// replies of the rating service): a folder of this user's own inside the system's temporary
// folder, which no other user may enter.

// The system's temporary folder: TMPDIR when it names one, else /tmp (an empty or unset TMPDIR
// included).
std::string SystemTemporaryFolder();

// This user's private folder under `temporary_folder`, created when missing. Its name is
// tavorine-<user>; when someone else has taken that name (another user's folder, a link, a
// file), a folder of this user named tavorine-<user>-XXXXXX serves instead, the same one for
// every later run. Nothing when no such folder can be had.
std::optional<std::string> EnsureUserPrivateFolder(const std::string& temporary_folder);
