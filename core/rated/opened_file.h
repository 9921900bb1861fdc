#pragma once

#include <string>

#include "core/gpx_rewriter.h"
#include "core/platform/file_layer.h"

// A file as the open step of a run found it, handed to its kind: the path with its links
// resolved, the file open for reading, which version of which file it was when it opened, and
// its first bytes, by which most kinds are told apart.
struct TOpenedFile {
    std::string path;
    TOwnedFile file;
    TFileIdentity identity;
    std::string start;
};
