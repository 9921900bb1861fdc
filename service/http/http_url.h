#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An http or https address taken apart as a request needs it, in plain C++ so that every transport
// reads addresses alike. The parts are kept the way they go on the wire, percent-encoded the
// way Qt's QUrl encodes them (FullyEncoded, tolerant parsing), so that the Winsock client
// sends the bytes the Qt client sends:
// - an escape of a letter, digit, "-", ".", "_" or "~" is decoded, every other escape keeps
//   its byte with upper-case hex digits;
// - a control byte, a space, a byte from 0x7F up and any of " < > \ ^ ` { | } is escaped;
// - a "%" that starts no escape makes every "%" of that part a literal one ("%25").
// Bytes from 0x80 up are escaped as they are; QUrl would first read them as UTF-8, which only
// differs for bytes that are not UTF-8. Host names are taken as they are written, where QUrl
// also decodes escapes in them and completes short IPv4 forms such as "1.2.3".
struct THttpUrl {
    std::string host; // lower case; an IPv6 address without its brackets
    std::uint16_t port = 80;
    std::string path;                 // empty or starting with "/"
    std::optional<std::string> query; // without its "?"; empty but present for a bare "?"
    bool secure = false;              // https: the same request, inside TLS

    bool operator==(const THttpUrl&) const = default;
};

// An absolute address with the scheme "http" or "https" (in any case) and a host; without a port,
// 80 or 443. Nothing for anything else: another scheme, no host, a port that is not a number up to 65535, a host with
// characters no host name or IPv6 address has. A fragment is dropped, user information too.
std::optional<THttpUrl> ParseHttpUrl(std::string_view text);

// `reference` (a Location header's value) resolved against `base` as RFC 3986 resolves
// references, with "." and ".." segments removed; a reference without a scheme keeps the base's.
// Nothing when the result is no http or https address.
std::optional<THttpUrl> ResolveHttpUrl(const THttpUrl& base, std::string_view reference);

// The address written out: "http://" or "https://", the host (in brackets when it holds ":"),
// ":" and the port when it is not the scheme's own, the path, "?" and the query when there is one.
std::string HttpUrlText(const THttpUrl& url);

// The port an address of that scheme has when it names none: 80, or 443 for https.
std::uint16_t DefaultPort(bool secure);
