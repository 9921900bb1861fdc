#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <stdlib.h>

#ifdef _WIN32
#include <cstring>
#include <random>
#include <system_error>

// The few POSIX calls below, for the tests that run on Windows.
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
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
// What std::filesystem::temp_directory_path() reads first.
constexpr const char* kTempFolderVariable = "TMP";
#else
constexpr const char* kTempFolderVariable = "TMPDIR";
#endif

// A fresh folder for one test, removed with everything in it when the test ends. With
// `own_temp_folder` it also becomes the process's temporary folder (TMPDIR, or TMP on Windows)
// for the test's lifetime, so code that uses std::filesystem::temp_directory_path() stays
// inside it.
class TScratchFolder {
public:
    explicit TScratchFolder(bool own_temp_folder = false)
    {
        const char* old = std::getenv(kTempFolderVariable);
        had_tmpdir_ = old != nullptr;
        if (had_tmpdir_)
            old_tmpdir_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tavorine-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
        if (own_temp_folder) {
            std::filesystem::create_directory(path_ / "tmp");
            ::setenv(kTempFolderVariable, (path_ / "tmp").string().c_str(), 1);
        }
    }
    ~TScratchFolder()
    {
        if (had_tmpdir_)
            ::setenv(kTempFolderVariable, old_tmpdir_.c_str(), 1);
        else
            ::unsetenv(kTempFolderVariable);
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    std::string old_tmpdir_;
    bool had_tmpdir_ = false;
};

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
