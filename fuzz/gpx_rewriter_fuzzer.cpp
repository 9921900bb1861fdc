// The GPX rewriter on any file and any rating, checked for three things:
// - with a placement that adds nothing, the file comes back byte for byte, line ends aside;
// - with a rating, the file comes back with only the edited element texts changed, and those
//   exactly where the line rules put them;
// - an edited text says to an XML reader what it said before, with the rating in parentheses
//   in front or behind, and it is well-formed whenever the old text was: the rating, which
//   comes from the network, can never add markup;
// - a file whose bytes are all XML characters in the encoding it declares stays so: the rating
//   loses its control characters and, in a UTF-8 file, its broken or forbidden sequences,
//   a character cut by the 20-byte limit among them, and nothing else.
// It also checks that every rewrite succeeds and leaves no file behind, and gives the bytes of
// the old line-by-line rewrite (tests/support/reference_rewrite.h): with the layout that the
// scan noted, and reading the file for itself.
//
// Input: one byte choosing the placement, one byte the rating's length, the rating, the file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/checked_output.h"
#include "core/gpx_layout.h"
#include "core/gpx_rewrite_stream.h"
#include "core/gpx_rewriter.h"
#include "core/gpx_scanner.h"
#include "core/offset_map.h"
#include "core/messenger.h"
#include "core/waypoints.h"
#include "core/xml_text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_chars.h"
#include "tests/support/reference_rewrite.h"

namespace {

// The output of a rewrite in memory.
class TStringOutput final : public TOutputFile {
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    bool Close() override { return true; }
    std::string bytes;
};

class TSilentMessenger : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon) override { shown.push_back(text); }
    // The GPX code names no message by id; one that came would still be counted.
    void Report(const TMessage&) override { shown.emplace_back(); }
    std::vector<std::string> shown;
};

constexpr std::array<int, 5> kPlacementValues = {0, 1, 2, -1, 7};

// What an XML reader makes of element content: character references and CDATA sections
// resolved. Nothing when the content holds markup of its own (a stray "<", an unclosed
// section, or "]]>" outside a section), which a rewrite must then not have added.
std::optional<std::string> Decoded(std::string_view text)
{
    constexpr std::string_view kOpener = "<![CDATA[";
    constexpr std::array<std::pair<std::string_view, char>, 3> kReferences
        = {{{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}}};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(kOpener)) {
            const auto closer = rest.find("]]>", kOpener.size());
            if (closer == std::string_view::npos)
                return std::nullopt;
            out.append(rest.substr(kOpener.size(), closer - kOpener.size()));
            i += closer + 3;
            continue;
        }
        if (rest.front() == '<' || rest.starts_with("]]>"))
            return std::nullopt;
        bool referenced = false;
        for (const auto& [reference, byte] : kReferences) {
            if (rest.starts_with(reference)) {
                out += byte;
                i += reference.size();
                referenced = true;
                break;
            }
        }
        if (!referenced)
            out += text[i++];
    }
    return out;
}

std::string WithoutBlanks(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return text;
}

void CheckEditedText(std::string_view before, std::string_view after, std::string_view rating, int placement)
{
    const std::optional<std::string> old_text = Decoded(before);
    if (!old_text)
        return;
    const std::optional<std::string> new_text = Decoded(after);
    FUZZ_REQUIRE(new_text.has_value());
    const std::string tag = "(" + std::string(rating) + ")";
    const std::string expected = placement == 0 ? tag + *old_text : *old_text + tag;
    // Blanks around a CDATA section stay outside it, so they may move relative to the tag.
    FUZZ_REQUIRE(WithoutBlanks(*new_text) == WithoutBlanks(expected));
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int placement = kPlacementValues[data[0] % kPlacementValues.size()];
    const std::size_t rating_length = std::min<std::size_t>(data[1] % 32, size - 2);
    const std::string rating(fuzz::AsText(data + 2, rating_length));
    const std::string_view file = fuzz::AsText(data + 2 + rating_length, size - 2 - rating_length);

    const fuzz::TScratch& scratch = fuzz::TScratch::Get();
    const std::filesystem::path folder = scratch.File("gpx");
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "caches.gpx").string();
    fuzz::WriteFile(path, file);

    TWaypoints list;
    TSilentMessenger messenger;
    list.LoadGpx(path, messenger);
    // Some waypoints rated, some not, decided by their names so that a run repeats exactly.
    std::vector<std::string> names;
    for (const TWaypoint* node = list.head(); node != nullptr; node = node->next)
        names.emplace_back(node->name);
    for (const std::string& name : names) {
        if (name.empty() || (static_cast<unsigned char>(name.back()) & 1) == 0)
            list.SetRating(name, rating);
    }

    // What a file may hold of the rating, and the encoding its start declares, as the plain
    // readings have them; the declaration at every piece the rewriter may have read so far.
    for (const TTextEncoding encoding : {TTextEncoding::Utf8, TTextEncoding::SingleByte, TTextEncoding::Ascii})
        FUZZ_REQUIRE(XmlSafeRating(rating, encoding) == fuzz::ReferenceSafeRating(rating, encoding));
    const std::vector<std::string> pieces = ReferencePieces(file);
    std::string read;
    for (const std::string& piece : pieces) {
        if (read.size() >= kDeclarationSearchLength)
            break;
        read += piece;
        FUZZ_REQUIRE(DeclaredEncoding(read) == fuzz::ReferenceDeclaredEncoding(read));
    }
    const TTextEncoding declared = fuzz::ReferenceDeclaredEncoding(read).value_or(TTextEncoding::Utf8);

    TReferenceRewriteRules rules;
    rules.declaredEncoding = fuzz::ReferenceDeclaredEncoding;
    rules.safeRating = fuzz::ReferenceSafeRating;
    rules.edited = [placement](std::string_view before, std::string_view after, std::string_view rating_text) {
        if (placement == 0 || placement == 1)
            CheckEditedText(before, after, rating_text, placement);
        else
            FUZZ_REQUIRE(after == before);
    };
    const std::string expected = ReferenceRewrite(file, list, static_cast<TPlacement>(placement), rules);

    // Without the scan's layout the rewrite reads the file for itself; both ways give one result.
    FUZZ_REQUIRE(RewriteGpxWithRatings(
        path, static_cast<TPlacement>(placement), list, fuzz::TScratch::Get().TemporaryFolder(), messenger));
    FUZZ_REQUIRE(messenger.shown.empty());
    FUZZ_REQUIRE(fuzz::ReadFile(path) == expected);
    fuzz::WriteFile(path, file);

    list.LoadGpx(path, messenger);
    for (const std::string& name : names) {
        if (name.empty() || (static_cast<unsigned char>(name.back()) & 1) == 0)
            list.SetRating(name, rating);
    }
    FUZZ_REQUIRE(list.WriteRatings(
        path, static_cast<TPlacement>(placement), fuzz::TScratch::Get().TemporaryFolder(), messenger));
    FUZZ_REQUIRE(messenger.shown.empty());
    const std::string written = fuzz::ReadFile(path);
    // XML's Char rule: a file made only of characters stays so, whatever the rating was.
    if (fuzz::IsXmlText(file, declared))
        FUZZ_REQUIRE(fuzz::IsXmlText(written, declared));
    FUZZ_REQUIRE(written == expected);
    if (placement != 0 && placement != 1) {
        std::string joined;
        for (const std::string& piece : pieces)
            joined += piece;
        FUZZ_REQUIRE(written == WithCrLf(joined));
    }
    // The same rewrite from memory into memory gives the same bytes, and its offset map takes every
    // line feed of the file to a line feed of the output, and the byte after it to the same byte
    // (behind the carriage return it may have got), in order: the spans of an index stay true.
    {
        TWaypoints memory_list;
        TGpxLayout layout;
        FUZZ_REQUIRE(ScanGpxBytes(file, TFileIdentity{1, 1, static_cast<long long>(file.size())}, memory_list, layout));
        for (const std::string& name : names) {
            if (name.empty() || (static_cast<unsigned char>(name.back()) & 1) == 0)
                memory_list.SetRating(name, rating);
        }
        TMemoryBytes bytes(file);
        TStringOutput sink;
        TCheckedOutput checked(sink);
        TOffsetMap map;
        FUZZ_REQUIRE(RewriteGpxStream({bytes, layout}, memory_list, static_cast<TPlacement>(placement), checked, &map)
            == TGpxRewriteResult::Written);
        FUZZ_REQUIRE(sink.bytes == expected);
        FUZZ_REQUIRE(checked.Size() == expected.size());
        FUZZ_REQUIRE(map.NewEnd(0, file.size()) == expected.size());
        std::uint64_t last = 0;
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (file[i] != '\n')
                continue;
            const std::uint64_t place = map.NewPlace(i);
            FUZZ_REQUIRE(place >= last && place < expected.size() && expected[place] == '\n');
            last = place;
            if (i + 1 < file.size()) {
                const std::uint64_t next = map.NewPlace(i + 1);
                FUZZ_REQUIRE(next > place && next < expected.size() && expected[next] == file[i + 1]);
            }
        }
    }

    // Nothing beside the GPX file, nothing left in the private temporary folder.
    FUZZ_REQUIRE(FolderEntries(folder) == std::vector<std::string>{"caches.gpx"});
    for (const auto& entry : std::filesystem::directory_iterator(scratch.File("tmp")))
        FUZZ_REQUIRE(FolderEntries(entry.path()).empty());
    return 0;
}
