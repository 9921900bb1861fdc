#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/file_layer.h"

// The platform's side of the reply folder (reply_folder.h): one run's folder, made and held
// by this run until the object goes, when the folder goes too; its files created, read and
// removed by name. The reply folder keeps which names the run made; this knows the platform's
// calls. posix/reply_folder.cpp and win32/reply_folder.cpp each build one.
class TRunFolder {
public:
    // Clears away the run folders that killed runs left in `privateFolder`, then makes and
    // holds a new one there; null when it cannot.
    static std::unique_ptr<TRunFolder> MakeIn(const std::string& privateFolder);

    virtual ~TRunFolder() = default;

    virtual const std::string& Path() const = 0;
    // Creates `name` anew for writing, never through a link: a regular file or nothing.
    virtual std::unique_ptr<TOutputFile> Create(const std::string& name) = 0;
    // Hands the content of the regular file `name` to `take` (ReadPieces); false when it
    // cannot be opened or read.
    virtual bool Read(const std::string& name, const std::function<bool(std::string_view)>& take) const = 0;
    // Removes the file `name`; true when it is gone or was never there.
    virtual bool RemoveFile(const std::string& name) = 0;
};

// Hands what `file` holds to `take`, piece by piece from where it stands, until `take` returns
// false or the file ends; false when a read fails. `file.Read` gives a count, 0 at the end and
// a negative one on failure.
template <typename TFileToRead> bool ReadPieces(TFileToRead& file, const std::function<bool(std::string_view)>& take)
{
    constexpr std::size_t kReadPiece = 64 * 1024;
    std::array<char, kReadPiece> piece{};
    for (;;) {
        const long long got = file.Read(piece.data(), piece.size());
        if (got < 0)
            return false;
        if (got == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(got))))
            return true;
    }
}
