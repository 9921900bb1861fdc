#pragma once

// What the fuzz targets share: a scratch folder for the files the code under test insists on
// reading and writing, a check that stops the run loudly, and the plain reference readings
// that the real code must agree with (tests/support/reference_text.h, shared with the tests).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "tests/support/reference_text.h"

// A property that must hold for every input. A failure aborts, so libFuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                                                        \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// One folder per fuzzing process, in memory when the machine offers it, so that the rewriter's
// flush to the disk costs nothing. Its "tmp" is the temporary folder handed to the rewriter, so
// the rewriter's private folder lies inside it. libFuzzer ends a run without the usual exit
// handlers, so the folder goes inside TAVORINE_FUZZ_SCRATCH when that is set, and whoever set
// it removes it (scripts/fuzz.sh does).
class TScratch {
public:
    static const TScratch& Get()
    {
        static const TScratch scratch;
        return scratch;
    }

    std::string File(std::string_view name) const { return (path_ / name).string(); }
    std::string TemporaryFolder() const { return (path_ / "tmp").string(); }

private:
    TScratch()
    {
        std::string pattern = (Base() / "tavorine-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        std::filesystem::create_directory(path_ / "tmp");
    }

    static std::filesystem::path Base()
    {
        const char* chosen = std::getenv("TAVORINE_FUZZ_SCRATCH");
        if (chosen != nullptr && *chosen != '\0')
            return chosen;
        if (std::filesystem::is_directory("/dev/shm"))
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_REQUIRE(out.flush());
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    FUZZ_REQUIRE(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small deterministic generator for cutting an input into pieces the same way every run.
class TSplitter {
public:
    explicit TSplitter(std::uint32_t seed) : state_(seed * 2654435761u + 1u) { }
    std::size_t Next(std::size_t bound)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return bound == 0 ? 0 : state_ % bound;
    }

private:
    std::uint32_t state_;
};

} // namespace fuzz
