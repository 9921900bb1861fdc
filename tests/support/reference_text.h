#pragma once

// Text-mode reading and writing done the slow, obvious way, one character at a time, as the
// Windows C library does them: the references that the block-wise reader and writer must
// match, shared by the tests and the fuzz targets (so plain C++, without GoogleTest).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The pieces that text-mode reading hands out: a carriage return right before a line feed is
// dropped, then the text is cut after every line feed and after every 19999 characters.
inline std::vector<std::string> ReferencePieces(std::string_view bytes)
{
    constexpr std::size_t kMaxPiece = 19999;
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        piece += bytes[i];
        if (bytes[i] == '\n' || piece.size() == kMaxPiece) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

// Text-mode writing: every line feed goes out as a carriage return and a line feed.
inline std::string WithCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
