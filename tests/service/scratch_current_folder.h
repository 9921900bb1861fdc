#pragma once

#include "tests/support/scratch_folder.h"

#include <filesystem>

// A scratch folder that is the process's current folder for the test's lifetime: the reply
// file goes to the current folder.
class TScratchCurrentFolder {
public:
    TScratchCurrentFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(folder_.path()); }
    ~TScratchCurrentFolder() { std::filesystem::current_path(previous_); }
    TScratchCurrentFolder(const TScratchCurrentFolder&) = delete;
    TScratchCurrentFolder& operator=(const TScratchCurrentFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::string operator/(std::string_view name) const { return folder_ / name; }

private:
    TScratchFolder folder_;
    std::filesystem::path previous_;
};
