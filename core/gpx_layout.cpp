#include "core/gpx_layout.h"

namespace {

// The first byte of an entry: a name's length, the mark of a name too long to be found, or
// the mark of a piece with its two flags in the low bits.
constexpr unsigned char kLongName = TGpxLayout::kLongestName + 1;
constexpr unsigned char kPiece = 0x80;
constexpr unsigned char kBareBefore = 0x01;
constexpr unsigned char kBareInPiece = 0x02;

} // namespace

void TGpxLayout::Clear()
{
    std::vector<unsigned char>().swap(entries_);
    names_ = 0;
    end_ = 0;
    gapBare_ = false;
    declared_.reset();
    namesBeforeDeclared_ = 0;
    identity_ = TFileIdentity();
    finished_ = false;
    abandoned_ = false;
}

void TGpxLayout::Abandon()
{
    Clear();
    abandoned_ = true;
}

void TGpxLayout::AddName(std::string_view name)
{
    if (name.size() > kLongestName) {
        entries_.push_back(kLongName);
    } else {
        entries_.push_back(static_cast<unsigned char>(name.size()));
        entries_.insert(entries_.end(), name.begin(), name.end());
    }
    ++names_;
}

void TGpxLayout::AddEditablePiece(unsigned long long offset, std::size_t length, bool bare_line_feed)
{
    entries_.push_back(kPiece | (gapBare_ ? kBareBefore : 0) | (bare_line_feed ? kBareInPiece : 0));
    AddNumber(offset - end_);
    AddNumber(length);
    end_ = offset + length;
    gapBare_ = false;
}

void TGpxLayout::SetDeclaredEncoding(TTextEncoding encoding)
{
    declared_ = encoding;
    namesBeforeDeclared_ = names_;
}

void TGpxLayout::Finish(const TFileIdentity& identity)
{
    identity_ = identity;
    finished_ = !abandoned_;
}

// Seven bits a byte, the lowest first; the high bit says that more follow. The distances
// between pieces and their lengths mostly fit in one or two bytes.
void TGpxLayout::AddNumber(unsigned long long value)
{
    while (value >= 0x80) {
        entries_.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    entries_.push_back(static_cast<unsigned char>(value));
}

unsigned long long TGpxLayout::TCursor::NextNumber()
{
    unsigned long long value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = layout_.entries_[at_++];
        value |= static_cast<unsigned long long>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

TGpxLayout::TEntry TGpxLayout::TCursor::Next()
{
    TEntry entry;
    if (at_ >= layout_.entries_.size())
        return entry;
    const unsigned char first = layout_.entries_[at_++];
    if ((first & kPiece) != 0) {
        entry.kind = TEntry::TKind::Piece;
        entry.offset = end_ + NextNumber();
        entry.length = static_cast<std::size_t>(NextNumber());
        entry.bareBefore = (first & kBareBefore) != 0;
        entry.bareInPiece = (first & kBareInPiece) != 0;
        end_ = entry.offset + entry.length;
        return entry;
    }
    entry.kind = TEntry::TKind::Name;
    // Names read before the file's declaration was known take UTF-8's rule, the stricter one.
    if (layout_.declared_ && names_ >= layout_.namesBeforeDeclared_)
        entry.encoding = *layout_.declared_;
    ++names_;
    if (first != kLongName) {
        const auto* bytes = reinterpret_cast<const char*>(layout_.entries_.data() + at_);
        entry.name = std::string_view(bytes, first);
        at_ += first;
    }
    return entry;
}
