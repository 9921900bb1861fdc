/*
 * Derives a file name from an address's last path segment, adjusting the extension for HTML, and
 * falls back to a fixed name when no plain one results.
 */
#include "service/http/document_name.h"

#include "core/ascii_case.h"

#include <algorithm>

namespace {

constexpr std::string_view kDefaultName = "document.htm";
constexpr std::size_t kMaxNameLength = 255;

// The path of an absolute or relative address, without its query or fragment.
std::string_view PathOf(std::string_view url)
{
    // Cut first, so that a "://" inside a query is not taken for the scheme's.
    url = url.substr(0, url.find_first_of("?#"));
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const auto pathStart = url.find('/', scheme + 3);
        return pathStart == std::string_view::npos ? std::string_view{} : url.substr(pathStart);
    }
    return url;
}

} // namespace

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Taken as unsigned char, bytes from 0x80 up pass instead of comparing as negative, below
    // 0x20.
    return std::none_of(
        name.begin(), name.end(), [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7f; });
}

std::string DocumentName(std::string_view url, std::string_view contentType)
{
    const std::string_view path = PathOf(url);
    if (path.empty() || path.back() == '/')
        return std::string(kDefaultName);
    // Without a slash, rfind gives npos and adding 1 wraps to 0, keeping the whole path.
    std::string name(path.substr(path.rfind('/') + 1).substr(0, kMaxNameLength));

    if (contentType == "text/html") {
        const auto dot = name.rfind('.');
        // As HTML, "setup.EXE" becomes "setup.htm" and "page" becomes "page.htm"; "page.php"
        // stays.
        if (dot == std::string::npos)
            name += ".htm";
        else if (EqualsIgnoringCase(std::string_view(name).substr(dot), ".exe"))
            name.replace(dot, std::string::npos, ".htm");
    }
    return IsPlainFileName(name) ? name : std::string(kDefaultName);
}
