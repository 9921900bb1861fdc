/*
 * Reads a GGZ index in one forward pass and keeps, beside each decoded value, the byte range it
 * was read from, so that a rewrite can later replace just those bytes. Read() walks the markup,
 * StartTag and EndTag keep a stack of open elements through Open and Close, and Close turns the
 * finished content into fields of the current file or entry. An entry is stored when its gch
 * element closes and a file when its own element closes. The first fault stops the pass and leaves
 * an empty index with the reason and the place. GgzText decodes the names and codes found on the
 * way.
 */
#include "core/rated/ggz_index.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the digit with IsHex or as a decimal one. The tests run from the
// highest ASCII range down, a to f, then A to F, then 0 to 9, so each needs only its lower bound.
unsigned HexDigit(char c)
{
    if (c >= 'a')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A')
        return static_cast<unsigned>(c - 'A' + 10);
    return static_cast<unsigned>(c - '0');
}

// The local part of a qualified name: "ggz:file" and "file" are the same element to us, since
// writers differ in whether they put the GGZ namespace on a prefix or make it the default.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// `text` without the blanks around it, as a place in the index.
TGgzTextPlace Trimmed(std::string_view bytes, TGgzTextPlace place)
{
    // A text of blanks alone ends as an empty place at its old end, since this loop stops at the
    // end and the next one then has nothing to do.
    while (place.begin < place.end && IsBlank(bytes[place.begin]))
        ++place.begin;
    while (place.end > place.begin && IsBlank(bytes[place.end - 1]))
        --place.end;
    return place;
}

std::string_view TextAt(std::string_view bytes, TGgzTextPlace place)
{
    return bytes.substr(place.begin, place.end - place.begin);
}

// The number that a run of decimal digits writes, or nothing for an empty text, a sign, a blank or
// any other character. Callers trim the blanks first.
std::optional<std::uint64_t> DecimalAt(std::string_view digits)
{
    // Nineteen nines still fit in 64 bits while twenty digits may not, so the length test alone
    // keeps the sum below from overflowing. It counts leading zeros too.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::uint32_t> HexAt(std::string_view digits)
{
    // Eight hex digits fill exactly 32 bits, so no longer text can be held. Shorter ones are
    // accepted: "1aF" gives 1, then 26, then 431.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (!IsHex(c))
            return std::nullopt;
        value = value * 16 + HexDigit(c);
    }
    return value;
}

// Appends the code point as one to four bytes of UTF-8: a lead byte that tells the length, then
// six bits in each following byte. For 0xE9 the lead is 0xc0 | 3 = 0xC3 and the second byte 0x80 |
// 0x29 = 0xA9. The caller keeps codes at or below 0x10ffff, which the four-byte form relies on.
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The values of the index we look at: which element holds a text we keep the place of.
enum class TValue { None, FileName, FileCrc, Code, Name, Position, Length };

// Reads the index markup by markup, keeping the stack of open elements' local names.
class TIndexReader {
public:
    explicit TIndexReader(std::string_view bytes) : bytes_(bytes) { }

    TGgzIndexReading Read();

private:
    bool Fail(TGgzIndexError error, std::size_t at);
    // Each reads the markup at `at` and moves `at` past it.
    bool Markup(std::size_t& at);
    bool StartTag(std::size_t& at);
    bool EndTag(std::size_t& at);
    bool Open(std::string_view name, std::size_t tag, std::size_t content, bool empty);
    bool Close(std::size_t at);
    bool FinishFile(std::size_t at);
    bool FinishEntry(std::size_t at);

    // A view of the caller's bytes, as are the names in open_, so those bytes must outlive the
    // reader.
    std::string_view bytes_;
    TGgzIndexReading reading_;
    std::vector<std::string_view> open_;
    bool seenRoot_ = false;

    // The value whose content is being read, and where its content began.
    TValue value_ = TValue::None;
    std::size_t valueBegin_ = 0;
    bool valueEmpty_ = false; // written as an empty element, <name/>

    // True between the start and the end of a file element directly under the root. The fields
    // after it belong to that file and are reset when the next one opens.
    bool inFile_ = false;
    std::size_t fileAt_ = 0;
    // Empty optional until the name has been read, which tells a missing name from a repeated one.
    std::optional<std::string> fileName_;
    std::optional<TGgzTextPlace> fileCrc_;

    // True inside a gch of the current file, so inFile_ is true as well whenever this is.
    bool inEntry_ = false;
    std::size_t entryAt_ = 0;
    std::optional<std::string> entryCode_;
    TGgzEntry entry_;
    // These three record that the element was seen, even where its content was empty or zero, so
    // that a second one in the same entry is refused.
    bool entryName_ = false;
    bool entryPosition_ = false;
    bool entryLength_ = false;
};

// Records the first fault only and returns false, so that callers can write "return Fail(...)" and
// the pass unwinds.
bool TIndexReader::Fail(TGgzIndexError error, std::size_t at)
{
    if (reading_.error == TGgzIndexError::None) {
        reading_.error = error;
        reading_.at = at;
        // The entry is asked first because an entry lies inside a file and both flags are then
        // set. The code or name may not have been read yet, in which case the part is known by its
        // place alone.
        if (inEntry_) {
            reading_.refusedPart = TIndexPart::Entry;
            reading_.refused = entryCode_.value_or(std::string());
            reading_.refusedAt = entryAt_;
        } else if (inFile_) {
            reading_.refusedPart = TIndexPart::File;
            reading_.refused = fileName_.value_or(std::string());
            reading_.refusedAt = fileAt_;
        }
    }
    return false;
}

TGgzIndexReading TIndexReader::Read()
{
    bool fine = true;
    if (bytes_.size() > kMaxGgzIndexSize)
        fine = Fail(TGgzIndexError::TooLarge, 0);
    // A UTF-8 byte order mark is stepped over, since its bytes are not blanks and would be refused
    // as text before the root. Places still count from the true start of the bytes.
    std::size_t at = bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (fine && at < bytes_.size()) {
        if (bytes_[at] == '<') {
            fine = Markup(at);
            continue;
        }
        // Without a further "<" the find gives npos, which min brings back to the end of the
        // bytes. Text inside elements is skipped here: Close takes a value's content by its place.
        const std::size_t next = std::min(bytes_.find('<', at), bytes_.size());
        // Outside the root only blanks may stand.
        if (open_.empty()) {
            for (std::size_t i = at; fine && i < next; ++i) {
                if (!IsBlank(bytes_[i]))
                    fine = Fail(TGgzIndexError::NotXml, i);
            }
        }
        at = next;
    }
    // An index that is empty, holds no element or ends with one still open is no complete
    // document.
    if (fine && (!seenRoot_ || !open_.empty()))
        Fail(TGgzIndexError::NotXml, bytes_.size());
    // Files and entries gathered before the fault are dropped, so a refused reading carries no
    // partial index.
    if (reading_.error != TGgzIndexError::None)
        reading_.index = {};
    return std::move(reading_);
}

bool TIndexReader::Markup(std::size_t& at)
{
    const std::string_view rest = bytes_.substr(at);
    std::string_view closer;
    std::size_t opener = 0;
    // The order of the tests matters: comments and CDATA sections also begin with "<!", which is
    // refused further down.
    if (rest.compare(0, 4, "<!--") == 0) {
        closer = "-->";
        opener = 4;
    } else if (rest.compare(0, 9, "<![CDATA[") == 0) {
        if (open_.empty())
            return Fail(TGgzIndexError::NotXml, at);
        closer = "]]>";
        opener = 9;
    } else if (rest.compare(0, 2, "<?") == 0) {
        closer = "?>";
        opener = 2;
    } else if (rest.compare(0, 2, "<!") == 0) {
        // A document type could declare entities that change what the texts say.
        return Fail(TGgzIndexError::NotXml, at);
    } else if (rest.compare(0, 2, "</") == 0) {
        return EndTag(at);
    } else {
        return StartTag(at);
    }
    // A comment or instruction inside a value would be rated or counted with it.
    if (value_ != TValue::None && opener != 9)
        return Fail(TGgzIndexError::EntryMarkup, at);
    // The search begins after the opener, so that "<!-->" does not close itself with its own
    // dashes. Any "<" up to the closer is passed over and opens no element.
    const std::size_t end = rest.find(closer, opener);
    if (end == std::string_view::npos)
        return Fail(TGgzIndexError::NotXml, at);
    at += end + closer.size();
    return true;
}

bool TIndexReader::StartTag(std::size_t& at)
{
    std::size_t name_end = at + 1;
    while (name_end < bytes_.size() && !IsBlank(bytes_[name_end]) && bytes_[name_end] != '>' && bytes_[name_end] != '/'
        && bytes_[name_end] != '<')
        ++name_end;
    const std::string_view name = bytes_.substr(at + 1, name_end - at - 1);
    if (name.empty())
        return Fail(TGgzIndexError::NotXml, at);
    // A value holds text only. With child elements refused here, the next end tag must be the
    // value's own, and its content is one unbroken range.
    if (value_ != TValue::None)
        return Fail(TGgzIndexError::EntryMarkup, at);
    // Attribute values may hold ">", so the tag ends at the first one outside quotes.
    char quote = 0;
    std::size_t end = name_end;
    for (; end < bytes_.size(); ++end) {
        const char c = bytes_[end];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>' || c == '<') {
            break;
        }
    }
    if (end >= bytes_.size() || bytes_[end] != '>')
        return Fail(TGgzIndexError::NotXml, at);
    // The name is not empty, so there is a byte before the ">" to look at.
    const bool empty = bytes_[end - 1] == '/';
    const std::size_t tag = at;
    at = end + 1;
    if (!Open(name, tag, at, empty))
        return false;
    // An empty element closes at once, with the place of its own start tag since it has no end
    // tag.
    return !empty || Close(tag);
}

bool TIndexReader::EndTag(std::size_t& at)
{
    std::size_t end = at + 2;
    while (end < bytes_.size() && bytes_[end] != '>' && bytes_[end] != '<')
        ++end;
    if (end >= bytes_.size() || bytes_[end] != '>')
        return Fail(TGgzIndexError::NotXml, at);
    std::size_t name_end = at + 2;
    while (name_end < end && !IsBlank(bytes_[name_end]))
        ++name_end;
    // Blanks may follow the name, as in "</gch >", but anything else makes the tag malformed.
    for (std::size_t i = name_end; i < end; ++i) {
        if (!IsBlank(bytes_[i]))
            return Fail(TGgzIndexError::NotXml, at);
    }
    if (open_.empty() || bytes_.substr(at + 2, name_end - at - 2) != open_.back())
        return Fail(TGgzIndexError::NotXml, at);
    const std::size_t tag = at;
    at = end + 1;
    return Close(tag);
}

// Pushes the element and decides by its depth and local name what it starts: the root, a file, an
// entry or a value. `tag` is where its start tag begins and `content` the first byte after it.
// Elements it does not know are only kept on the stack, so their texts are ignored.
bool TIndexReader::Open(std::string_view name, std::size_t tag, std::size_t content, bool empty)
{
    // A second element beside the closed root.
    if (open_.empty() && seenRoot_)
        return Fail(TGgzIndexError::NotXml, tag);
    open_.push_back(name);
    const std::string_view local = LocalName(name);
    const std::size_t depth = open_.size();
    if (depth == 1) {
        seenRoot_ = true;
        return local == "ggz" || Fail(TGgzIndexError::NotGgz, tag);
    }
    if (depth == 2 && local == "gch")
        return Fail(TGgzIndexError::EntryOutside, tag);
    if (depth == 2 && local == "file") {
        inFile_ = true;
        fileAt_ = tag;
        fileName_.reset();
        fileCrc_.reset();
        return true;
    }
    if (depth == 3 && inFile_ && local == "gch") {
        inEntry_ = true;
        entryAt_ = tag;
        entryCode_.reset();
        entry_ = TGgzEntry{};
        // The file joins the list only when it closes, so the present size is the index it will
        // get: entries of the first file carry 0. This also lets the file's name and CRC stand
        // after its entries.
        entry_.file = reading_.index.files.size();
        entryName_ = entryPosition_ = entryLength_ = false;
        return true;
    }
    TValue value = TValue::None;
    // The depth tells the two names apart: at 3 it is the file's, at 4 the entry's. A "name"
    // anywhere deeper is left alone.
    if (depth == 3 && inFile_ && local == "name")
        value = TValue::FileName;
    else if (depth == 3 && inFile_ && local == "crc")
        value = TValue::FileCrc;
    else if (depth == 4 && inEntry_ && local == "code")
        value = TValue::Code;
    else if (depth == 4 && inEntry_ && local == "name")
        value = TValue::Name;
    else if (depth == 4 && inEntry_ && local == "file_pos")
        value = TValue::Position;
    else if (depth == 4 && inEntry_ && local == "file_len")
        value = TValue::Length;
    if (value == TValue::None)
        return true;
    value_ = value;
    valueBegin_ = content;
    valueEmpty_ = empty;
    return true;
}

// Ends the innermost element: takes its content if it is a value, completes an entry or file, then
// pops it. `at` is where the end tag begins, which is where the content stops.
bool TIndexReader::Close(std::size_t at)
{
    const std::size_t depth = open_.size();
    const std::string_view local = LocalName(open_.back());
    if (value_ != TValue::None) {
        const bool empty = valueEmpty_;
        // For an empty element `at` is its start tag, which lies before valueBegin_, so the range
        // would run backwards. With "<code/>" at 100 the content begins at 107 and the place is
        // 107 to 107.
        const TGgzTextPlace content{valueBegin_, empty ? valueBegin_ : at};
        const TGgzTextPlace digits = Trimmed(bytes_, content);
        const TValue value = value_;
        value_ = TValue::None;
        switch (value) {
        case TValue::FileName:
            if (fileName_)
                return Fail(TGgzIndexError::FileUnnamed, at);
            // Blanks are trimmed before decoding, so those inside a CDATA section or written as
            // references stay part of the name.
            fileName_ = GgzText(TextAt(bytes_, digits));
            break;
        case TValue::FileCrc: {
            if (fileCrc_ || !HexAt(TextAt(bytes_, digits)))
                return Fail(TGgzIndexError::FileCrc, at);
            fileCrc_ = digits;
            break;
        }
        case TValue::Code:
            if (entryCode_)
                return Fail(TGgzIndexError::EntryCode, at);
            entryCode_ = GgzText(TextAt(bytes_, digits));
            break;
        case TValue::Name:
            if (entryName_)
                return Fail(TGgzIndexError::EntryMarkup, at);
            entryName_ = true;
            // The name keeps its whole content as its place, surrounding blanks included, where
            // the numbers and the CRC keep the trimmed digits.
            if (!empty)
                entry_.nameText = content;
            break;
        case TValue::Position:
        case TValue::Length: {
            // Position and length share their checks, and `value` picks the flag, the place and
            // the number of the one being read.
            bool& seen = value == TValue::Position ? entryPosition_ : entryLength_;
            const std::optional<std::uint64_t> number = DecimalAt(TextAt(bytes_, digits));
            if (seen || !number)
                return Fail(TGgzIndexError::EntrySpan, at);
            seen = true;
            (value == TValue::Position ? entry_.positionText : entry_.lengthText) = digits;
            (value == TValue::Position ? entry_.position : entry_.length) = *number;
            break;
        }
        case TValue::None: break;
        }
    } else if (depth == 3 && inEntry_ && local == "gch") {
        if (!FinishEntry(at))
            return false;
    } else if (depth == 2 && inFile_ && local == "file") {
        if (!FinishFile(at))
            return false;
    }
    open_.pop_back();
    return true;
}

bool TIndexReader::FinishEntry(std::size_t at)
{
    if (!entryCode_ || entryCode_->empty())
        return Fail(TGgzIndexError::EntryCode, at);
    // The subtraction cannot wrap, and it makes sure that position plus length fits in 64 bits for
    // whoever adds them. A name is not required of an entry.
    if (!entryPosition_ || !entryLength_ || entry_.length > UINT64_MAX - entry_.position)
        return Fail(TGgzIndexError::EntrySpan, at);
    entry_.code = *entryCode_;
    reading_.index.entries.push_back(entry_);
    // Cleared only on success, so that the failures above are still reported as this entry's.
    inEntry_ = false;
    return true;
}

bool TIndexReader::FinishFile(std::size_t at)
{
    if (!fileName_ || fileName_->empty())
        return Fail(TGgzIndexError::FileUnnamed, at);
    if (!fileCrc_)
        return Fail(TGgzIndexError::FileCrc, at);
    TGgzDataFile file;
    file.name = *fileName_;
    file.crcText = *fileCrc_;
    // Close accepted these digits as hex before it kept their place, so the value is there.
    file.crc = *HexAt(TextAt(bytes_, *fileCrc_));
    reading_.index.files.push_back(std::move(file));
    inFile_ = false;
    return true;
}

} // namespace

// Element content as the text it stands for: CDATA sections opened, the five named references
// and numeric ones resolved. A reference we cannot read, or a section that does not close, stays
// as written, so that it can only fail to match.
std::string GgzText(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 9, "<![CDATA[") == 0) {
            const std::size_t close = text.find("]]>", at + 9);
            // A section that does not close here (a span cut inside one) stays as written.
            if (close == std::string_view::npos) {
                out.append(text.substr(at));
                break;
            }
            out.append(text.substr(at + 9, close - at - 9));
            at = close + 3;
            continue;
        }
        // The output is not read again, so each reference is resolved once: "&amp;lt;" becomes
        // "&lt;" and not "<".
        if (text[at] != '&') {
            out += text[at++];
            continue;
        }
        // Without a semicolon the name is empty, which matches no row and is too short for a
        // number, so the "&" is copied as it stands.
        const std::size_t semicolon = text.find(';', at);
        const std::string_view name
            = semicolon == std::string_view::npos ? std::string_view() : text.substr(at + 1, semicolon - at - 1);
        static constexpr std::pair<std::string_view, char> kNamed[]
            = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto named
            = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& row) { return row.first == name; });
        if (named != std::end(kNamed)) {
            out += named->second;
            at = semicolon + 1;
            continue;
        }
        // The size includes the "#", which leaves at most eight decimal digits or seven hex ones
        // after the "x". Both fit in 32 bits, so the code cannot overflow. Only a small "x" marks
        // hex: "&#X41;" stays as written.
        if (name.size() >= 2 && name.size() <= 9 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long code = 0;
            bool valid = !digits.empty();
            for (const char c : digits) {
                // Once one digit fails, `valid` stays false and HexDigit is not called on the
                // rest.
                valid = valid && (hex ? IsHex(c) : (c >= '0' && c <= '9'));
                if (valid)
                    code = code * (hex ? 16 : 10) + HexDigit(c);
            }
            if (valid && code > 0 && code <= 0x10ffff) {
                AppendUtf8(out, code);
                at = semicolon + 1;
                continue;
            }
        }
        // Copies just the "&" of an unreadable reference. The characters after it go through the
        // loop as ordinary text.
        out += text[at++];
    }
    return out;
}

// Each call uses a fresh reader, because Read moves its result out. The places in the result count
// bytes of `bytes`, so a caller that wants to use them must keep those same bytes unchanged.
TGgzIndexReading ReadGgzIndex(std::string_view bytes)
{
    return TIndexReader(bytes).Read();
}
