#include "service/http/http_url.h"

#include "core/ascii_case.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::uint32_t kMaxPort = 65535;

// A reference split as RFC 3986 splits one, the fragment dropped.
struct TReferenceParts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
};

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

TReferenceParts Split(std::string_view text)
{
    TReferenceParts parts;
    // The fragment goes first, so that a ":", "/" or "?" inside it cannot be taken for a
    // delimiter.
    text = text.substr(0, text.find('#'));
    const auto colon = text.find(':');
    // A colon ends a scheme only when a letter starts the text and nothing but scheme characters
    // precede the colon: "/a:b" has a "/" before it and stays a path.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]))
        && std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), IsSchemeChar)) {
        parts.scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const auto end = std::min(text.find_first_of("/?"), text.size());
        parts.authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    const auto question = text.find('?');
    parts.path = text.substr(0, question);
    if (question != std::string_view::npos)
        parts.query = text.substr(question + 1);
    return parts;
}

bool IsHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// Whether `scheme` is one the client speaks; notes which in `url`.
bool KnownScheme(std::string_view scheme, THttpUrl& url)
{
    if (EqualsIgnoringCase(scheme, "http"))
        url.secure = false;
    else if (EqualsIgnoringCase(scheme, "https"))
        url.secure = true;
    else
        return false;
    return true;
}

// The host and port of an authority (its port the scheme's own when it names none); user information before an "@" is
// dropped.
bool ParseAuthority(std::string_view authority, THttpUrl& url)
{
    const auto at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos)
            return false;
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    if (authority.substr(0, 1) == "[") {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        if (host.find(':') == std::string_view::npos || !std::all_of(host.begin(), host.end(), IsIpv6Char))
            return false;
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (!std::all_of(host.begin(), host.end(), IsHostNameChar))
            return false;
    }
    if (host.empty())
        return false;

    std::uint32_t port = DefaultPort(url.secure);
    if (!rest.empty()) {
        if (rest[0] != ':')
            return false;
        rest.remove_prefix(1);
        if (!rest.empty()) {
            port = 0;
            for (const char c : rest) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return false;
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > kMaxPort)
                    return false;
            }
        }
    }
    url.host = AsciiLowered(host);
    url.port = static_cast<std::uint16_t>(port);
    return true;
}

// `c` must be a hex digit, which IsEscape establishes for Encode. For "F" the result is 'f' - 'a'
// + 10 = 15.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

bool IsEscape(std::string_view text, std::size_t at)
{
    // Both digits must lie inside the text: in "%4" the "%" at 0 fails, as 0 + 2 is not below 2.
    return at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1]))
        && std::isxdigit(static_cast<unsigned char>(text[at + 2]));
}

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool NeedsEscape(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F
        || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEscape(std::string& out, unsigned char byte)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// One part of an address (path or query) as QUrl writes it out; see the header.
std::string Encode(std::string_view raw)
{
    // One stray "%" changes the treatment of all the others, so the whole part is scanned before
    // anything is written. "100%25%" ends in one and becomes "100%2525%25".
    bool literalPercents = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && !IsEscape(raw, i))
            literalPercents = true;
    }
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '%' && !literalPercents) {
            // The first pass has shown that two hex digits follow, so these reads stay in range.
            // "%7e" gives 7 * 16 + 14 = 126 and is written as "~"; "%2f" gives 47 and stays an
            // escape, "%2F".
            const auto byte = static_cast<unsigned char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            if (IsUnreserved(byte))
                out += static_cast<char>(byte);
            else
                AppendEscape(out, byte);
            i += 2;
        } else if (c == '%' || NeedsEscape(c)) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Removes the last segment, and its "/", from `output`.
void DropLastSegment(std::string& output)
{
    const auto slash = output.rfind('/');
    // With no "/" left everything is erased, so a ".." too many stops at the root.
    output.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string input)
{
    std::string output;
    // Each branch shortens `input`, which ends the loop. For "/a/b/../c" the output grows to
    // "/a/b", "/../" cuts it back to "/a" and leaves "/c", and the result is "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            DropLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            DropLastSegment(output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search starts at 1 so that a leading "/" moves together with its segment.
            const auto end = std::min(input.find('/', 1), input.size());
            output.append(input, 0, end);
            input.erase(0, end);
        }
    }
    return output;
}

std::optional<std::string> EncodedQuery(const std::optional<std::string_view>& query)
{
    // An absent query and an empty one are kept apart, so a bare "?" survives being written out
    // again.
    if (!query)
        return std::nullopt;
    return Encode(*query);
}

} // namespace

std::optional<THttpUrl> ParseHttpUrl(std::string_view text)
{
    const TReferenceParts parts = Split(text);
    THttpUrl url;
    if (!parts.scheme || !KnownScheme(*parts.scheme, url) || !parts.authority || !ParseAuthority(*parts.authority, url))
        return std::nullopt;
    url.path = Encode(parts.path);
    url.query = EncodedQuery(parts.query);
    return url;
}

std::optional<THttpUrl> ResolveHttpUrl(const THttpUrl& base, std::string_view reference)
{
    const TReferenceParts parts = Split(reference);
    THttpUrl url;
    url.secure = base.secure;
    if (parts.scheme && !KnownScheme(*parts.scheme, url))
        return std::nullopt;
    if (parts.scheme || parts.authority) {
        if (!parts.authority || !ParseAuthority(*parts.authority, url))
            return std::nullopt;
        url.path = RemoveDotSegments(Encode(parts.path));
        url.query = EncodedQuery(parts.query);
        return url;
    }

    url.host = base.host;
    url.port = base.port;
    const std::string path = Encode(parts.path);
    if (path.empty()) {
        url.path = base.path;
        url.query = parts.query ? EncodedQuery(parts.query) : base.query;
    } else if (path.front() == '/') {
        url.path = RemoveDotSegments(path);
        url.query = EncodedQuery(parts.query);
    } else {
        const std::string directory = base.path.empty() ? "/" : base.path.substr(0, base.path.rfind('/') + 1);
        url.path = RemoveDotSegments(directory + path);
        url.query = EncodedQuery(parts.query);
    }
    return url;
}

std::string HttpUrlText(const THttpUrl& url)
{
    std::string text = url.secure ? "https://" : "http://";
    if (url.host.find(':') != std::string::npos)
        text += '[' + url.host + ']';
    else
        text += url.host;
    if (url.port != DefaultPort(url.secure))
        text += ':' + std::to_string(url.port);
    text += url.path;
    if (url.query)
        text += '?' + *url.query;
    return text;
}

std::uint16_t DefaultPort(bool secure)
{
    return secure ? 443 : 80;
}
