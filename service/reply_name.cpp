/*
 * Rewrites a document name byte by byte into a file name; as "%" is itself escaped, an escape
 * can't be mistaken for literal text.
 */
#include "service/reply_name.h"

#include "core/platform/windows_file_name.h"
#include "service/http/document_name.h"

namespace {

bool MustEscape(unsigned char c)
{
    return c == '%' || c < 0x20 || c >= 0x7f
        || kWindowsRefusedCharacters.find(static_cast<char>(c)) != std::string_view::npos;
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
    // Judged on the whole name; escaping one letter then breaks the match, so "CON" becomes
    // "%43ON".
    const bool device = IsWindowsDeviceName(docName);
    for (std::size_t i = 0; i < docName.size(); ++i) {
        // Unsigned, so bytes from 0x80 up compare as large and index kHex within 0 to 15.
        const auto c = static_cast<unsigned char>(docName[i]);
        // Escaping only the final byte is enough: "a.." becomes "a.%2E", which ends in a hex
        // digit.
        const bool last = i + 1 == docName.size();
        if (MustEscape(c) || (device && i == 0) || (last && (c == '.' || c == ' ')))
            AppendEscape(stored, c);
        else
            stored += static_cast<char>(c);
    }
    return stored;
}
