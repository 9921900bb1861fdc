#pragma once

#include <memory>
#include <string_view>

#include "core/rated/opened_file.h"

class TRatedFile;
struct TRatedFileSettings;

// One kind of rated file: its name, whether an opened file is of it (which may read the file,
// and leaves its position anywhere), and how to make the kind from the file.
struct TRatedKind {
    std::string_view name;
    bool (*recognises)(TOpenedFile& file);
    std::unique_ptr<TRatedFile> (*make)(TOpenedFile file, const TRatedFileSettings& settings);
};

// The kind of `file`: the first row of the table that recognises it. The last row takes any
// file, as a GPX file.
const TRatedKind& RecogniseKind(TOpenedFile& file);
