// The reply file's name on any address a relocation may name: it is always a plain file name
// in the current folder, it is the address's last path segment or "document.htm", and a name
// it gave once gives itself again.
//
// Input: one byte choosing the reply's content type, then the address.

#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "service/http/document_name.h"

namespace {

constexpr std::array<std::string_view, 3> kContentTypes = {"", "text/html", "text/plain"};
constexpr std::string_view kDefaultName = "document.htm";

bool StaysInFolder(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// Whether `name` stands in `url` as a last path segment: after a "/", and followed by the end,
// a query or a fragment.
bool IsLastSegmentOf(std::string_view url, std::string_view name)
{
    const std::string_view path = url.substr(0, url.find_first_of("?#"));
    if (path == name)
        return true; // a relative address of one segment
    return path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view content_type = kContentTypes[data[0] % kContentTypes.size()];
    const std::string_view url = fuzz::AsText(data + 1, size - 1);

    const std::string name = DocumentName(url, content_type);
    FUZZ_REQUIRE(StaysInFolder(name));
    FUZZ_REQUIRE(IsPlainFileName(name));
    FUZZ_REQUIRE(name.size() <= 255 + 4);

    // Names are cut to 255 bytes, so only shorter ones must stand whole in the address.
    if (content_type != "text/html" && name.size() < 255)
        FUZZ_REQUIRE(name == kDefaultName || IsLastSegmentOf(url, name));

    if (name.size() <= 255)
        FUZZ_REQUIRE(DocumentName("http://service.example/" + name, content_type) == name);
    return 0;
}
