#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <cstring>
#include <random>

// The POSIX call below, for the tests that run on Windows.
inline char* mkdtemp(char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    if (length < 6)
        return nullptr;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i)
            pattern[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36];
        std::error_code error;
        if (std::filesystem::create_directory(pattern, error))
            return pattern;
        if (error)
            return nullptr;
    }
    return nullptr;
}
#endif

// Where a scratch folder stands for its test: beside everything, or as the process's current
// folder, so that whatever the code under test writes there shows, and nothing lands in the
// folder the tests were started from.
enum TScratchUse { kAside, kAsCurrentFolder };

// A fresh folder for one test, removed with everything in it when the test ends. As the
// current folder, the one before comes back when the test ends.
class TScratchFolder {
public:
    explicit TScratchFolder(TScratchUse use = kAside)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavorine-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
        if (use == kAsCurrentFolder) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        if (!previous_.empty())
            std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    // The current folder before this one took its place; empty when it did not.
    std::filesystem::path previous_;
};

// Where the rewrite keeps its temporary copy when it is handed the temporary folder
// `temporary`: this user's private folder inside it; on Windows the folder itself, which is the
// user's own already.
inline std::filesystem::path PrivateFolderUnder(const std::filesystem::path& temporary)
{
#ifdef _WIN32
    return temporary;
#else
    return temporary / ("tavorine-" + std::to_string(::geteuid()));
#endif
}
