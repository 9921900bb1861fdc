#include "service/reply_name.h"

#include "service/http/document_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Windows answers to these in every folder, whatever the extension.
bool IsDeviceName(std::string_view name)
{
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end())
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)
        && std::isdigit(static_cast<unsigned char>(stem[3])) != 0;
}

bool MustEscape(unsigned char c)
{
    return c == '%' || c < 0x20 || c >= 0x7f
        || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEscape(std::string& out, unsigned char c)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
}

} // namespace

std::string StoredReplyName(std::string_view docName)
{
    if (!IsPlainFileName(docName))
        return {};
    std::string stored;
    stored.reserve(docName.size());
    const bool device = IsDeviceName(docName);
    for (std::size_t i = 0; i < docName.size(); ++i) {
        const auto c = static_cast<unsigned char>(docName[i]);
        const bool last = i + 1 == docName.size();
        if (MustEscape(c) || (device && i == 0) || (last && (c == '.' || c == ' ')))
            AppendEscape(stored, c);
        else
            stored += static_cast<char>(c);
    }
    return stored;
}
