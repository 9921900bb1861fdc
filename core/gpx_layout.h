#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/file_layer.h"
#include "core/xml_text.h"

// What the scan of a GPX file learns for the rewrite of the same file, so that the rewrite does
// not read it line by line again: the name of every waypoint, and the pieces (the lines, as the
// scanner reads them) that a rating may edit, each with where it lies in the file. Everything
// between those pieces comes out as it went in, apart from line feeds that lack their carriage
// return, and the layout says which runs of the file hold such line feeds. So the rewrite
// copies those runs without looking at them, and reads only the pieces that it edits.
//
// A piece may be edited when it lies in a waypoint after that waypoint's name and holds a
// description or cache-name tag; whether it is edited depends on the rating, which comes later.
//
// It is kept compact, since it lives for the whole run beside the list: a name costs one byte
// more than its length (the length alone when it is longer than a rating can ever be looked up
// by), and a piece two bytes plus a few for its place: about sixteen bytes for a cache, a few
// hundred less than the cache's lines.
class TGpxLayout {
public:
    // A name longer than this finds no waypoint, whose names are this long at most.
    static constexpr std::size_t kLongestName = 20;

    // Empties the layout, which then fits no file.
    void Clear();
    // Empties it for good: no Finish makes it fit a file until the next Clear.
    void Abandon();

    // Building, in file order. Each may throw std::bad_alloc, which leaves the layout unfinished.
    void AddName(std::string_view name);
    void AddEditablePiece(unsigned long long offset, std::size_t length, bool bare_line_feed);
    // A piece that is not editable and ends in a line feed without its carriage return.
    void NoteBareLineFeed() { gapBare_ = true; }
    // The file declared `encoding`: names from here on take ratings by its rule.
    void SetDeclaredEncoding(TTextEncoding encoding);
    // The whole file `identity` was scanned, unchanged from start to end.
    void Finish(const TFileIdentity& identity);

    // Whether the layout holds the whole of this version of this file.
    bool Fits(const TFileIdentity& identity) const { return finished_ && identity_ == identity; }
    unsigned long long fileSize() const { return static_cast<unsigned long long>(identity_.size); }
    bool tailHasBareLineFeed() const { return gapBare_; }
    std::size_t bytes() const { return entries_.size(); }

    // The entries in file order.
    struct TEntry {
        enum class TKind { Name, Piece, End };
        TKind kind = TKind::End;
        // Name: the name, or nothing when it is too long to be found.
        std::optional<std::string_view> name;
        // The encoding by which the file's ratings are made safe at this name.
        TTextEncoding encoding = TTextEncoding::Utf8;
        // Piece: where it lies, and whether a line feed lacking its carriage return lies in it
        // or in the run of the file since the previous editable piece.
        unsigned long long offset = 0;
        std::size_t length = 0;
        bool bareBefore = false;
        bool bareInPiece = false;
    };
    class TCursor {
    public:
        explicit TCursor(const TGpxLayout& layout) : layout_(layout) { }
        TEntry Next();

    private:
        unsigned long long NextNumber();

        const TGpxLayout& layout_;
        std::size_t at_ = 0;
        std::size_t names_ = 0;
        unsigned long long end_ = 0;
    };

private:
    void AddNumber(unsigned long long value);

    std::vector<unsigned char> entries_;
    std::size_t names_ = 0;
    // Where the last editable piece ended, and whether a bare line feed lies since.
    unsigned long long end_ = 0;
    bool gapBare_ = false;
    std::optional<TTextEncoding> declared_;
    std::size_t namesBeforeDeclared_ = 0;
    TFileIdentity identity_;
    bool finished_ = false;
    bool abandoned_ = false;
};
