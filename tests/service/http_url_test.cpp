// The expected texts are what Qt's QUrl makes of the same addresses (FullyEncoded), so that
// the Winsock client asks for what the Qt client asks for.
#include "service/http/http_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

// Turns both outcomes into one string, so a refused address can stand in a case table as "(none)"
// beside the accepted ones.
std::string Text(const std::optional<THttpUrl>& url)
{
    return url ? HttpUrlText(*url) : "(none)";
}

TEST(HttpUrl, TakesTheServiceAddressApart)
{
    const std::optional<THttpUrl> url = ParseHttpUrl("http://ratings.tavorine.example/api.php");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, (THttpUrl{"ratings.tavorine.example", 80, "/api.php", std::nullopt}));
}

TEST(HttpUrl, TakesAnHttpsAddressApart)
{
    const std::optional<THttpUrl> url = ParseHttpUrl("https://ratings.tavorine.example/api.php?a");
    ASSERT_TRUE(url);
    // The query is held without its "?", and the last member is true for https; the http case
    // above leaves it at its default.
    EXPECT_EQ(*url, (THttpUrl{"ratings.tavorine.example", 443, "/api.php", "a", true}));
}

// One address and the text it must have after being parsed and written back, so a case covers both
// directions at once.
struct TParseCase {
    const char* text;
    const char* expected; // HttpUrlText of the result, or "(none)"
};

// GoogleTest prints a parameter through this operator, so a failing case shows its address. It has
// to stay in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& out, const TParseCase& c)
{
    return out << c.text;
}

class HttpUrlParse : public testing::TestWithParam<TParseCase> { };

TEST_P(HttpUrlParse, ReadsTheAddressAsQUrlDoes)
{
    EXPECT_EQ(Text(ParseHttpUrl(GetParam().text)), GetParam().expected);
}

// Parsing normalises but does not resolve: scheme and host go to lower case, the port loses
// leading zeros and is dropped when it is the default, user info and everything from the first "#"
// go. Dot segments stay, even those that appear by decoding, as "%2e%2E/x" becomes "../x". An
// empty path stays empty. Path and query are escaped separately: in "/%41%zz?x=%41" the bad "%zz"
// turns the path into "%2541%25zz", while the query still decodes to "x=A". Port 65535 is the
// highest accepted; 65536 refuses the whole address.
INSTANTIATE_TEST_SUITE_P(Addresses, HttpUrlParse,
    testing::Values(TParseCase{"HTTP://Ratings.Example:8080/a/b/c?x=1#f", "http://ratings.example:8080/a/b/c?x=1"},
        TParseCase{"http://h", "http://h"}, TParseCase{"http://h:80/x", "http://h/x"},
        TParseCase{"http://h:/x", "http://h/x"}, TParseCase{"http://h:08/x", "http://h:8/x"},
        TParseCase{"http://h:0/x", "http://h:0/x"}, TParseCase{"http://127.0.0.1:65535/", "http://127.0.0.1:65535/"},
        TParseCase{"http://[::1]:81/x", "http://[::1]:81/x"}, TParseCase{"http://user:pw@h/x", "http://h/x"},
        TParseCase{"http://h/x?", "http://h/x?"}, TParseCase{"http://h?x", "http://h?x"},
        TParseCase{"http://h/a?b?c#d#e", "http://h/a?b?c"}, TParseCase{"http://h/a/../b/./c", "http://h/a/../b/./c"},
        // Escapes of unreserved characters are decoded, the others get upper-case digits.
        TParseCase{"http://h/a%7eb%2D%5F%2e%41", "http://h/a~b-_.A"}, TParseCase{"http://h/%2e%2E/x", "http://h/../x"},
        TParseCase{"http://h/%2f%c3%a9%5b?%2f%7e", "http://h/%2F%C3%A9%5B?%2F~"},
        TParseCase{"http://h/{x}|^`\\\"<>[]@!$&'()*+,;=:", "http://h/%7Bx%7D%7C%5E%60%5C%22%3C%3E[]@!$&'()*+,;=:"},
        TParseCase{"http://h/a b\t\x7f\xc3\xa9?x y", "http://h/a%20b%09%7F%C3%A9?x%20y"},
        // A "%" that starts no escape makes every "%" of its part a literal one.
        TParseCase{"http://h/%41%zz?x=%41", "http://h/%2541%25zz?x=A"},
        TParseCase{"http://h/%41?%zz", "http://h/A?%25zz"}, TParseCase{"http://h/x%", "http://h/x%25"},
        TParseCase{"http://h/a%2", "http://h/a%252"},
        // https: the same, with its own default port.
        TParseCase{"https://h/x", "https://h/x"}, TParseCase{"HTTPS://H:443/x", "https://h/x"},
        TParseCase{"https://h:80/x", "https://h:80/x"}, TParseCase{"https://[::1]/x", "https://[::1]/x"},
        // No http address.
        TParseCase{"ftp://h/x", "(none)"}, TParseCase{"httpss://h/x", "(none)"}, TParseCase{"not an address", "(none)"},
        TParseCase{"", "(none)"}, TParseCase{"http:/x", "(none)"}, TParseCase{"http:x", "(none)"},
        TParseCase{"http://", "(none)"}, TParseCase{"http:///x", "(none)"}, TParseCase{"http://h:99999/x", "(none)"},
        TParseCase{"http://127.0.0.1:65536/", "(none)"}, TParseCase{"http://h:+8/x", "(none)"},
        TParseCase{"http://exa mple/x", "(none)"}, TParseCase{"http://a@b@c/x", "(none)"},
        TParseCase{"http://[::1/", "(none)"}));

// A reference as a Location header may carry it, and the full address it must lead to from the
// base in the test below, or "(none)" where that is no http address.
struct TResolveCase {
    const char* reference;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const TResolveCase& c)
{
    return out << c.reference;
}

class HttpUrlResolve : public testing::TestWithParam<TResolveCase> { };

// The base has a path of several segments, a ";p" and a query, so each case shows which parts
// survive. "g" replaces the last segment "d;p" and drops the query, giving "/b/c/g"; "?y" keeps
// the path; an empty reference keeps both. Escapes are decoded before dot segments are removed, so
// "/%2e%2e" climbs to "/", but "%2F" stays escaped and "..%2F..%2Fx" remains a single segment.
TEST_P(HttpUrlResolve, ResolvesANewLocationAsQUrlDoes)
{
    const std::optional<THttpUrl> base = ParseHttpUrl("http://a/b/c/d;p?q");
    // Stops the test here if the base is refused, since the next line dereferences it.
    ASSERT_TRUE(base);
    EXPECT_EQ(Text(ResolveHttpUrl(*base, GetParam().reference)), GetParam().expected);
}

// The examples of RFC 3986, 5.4, and the hostile names the client must keep in their folder.
INSTANTIATE_TEST_SUITE_P(References, HttpUrlResolve,
    testing::Values(TResolveCase{"g", "http://a/b/c/g"}, TResolveCase{"./g", "http://a/b/c/g"},
        TResolveCase{"g/", "http://a/b/c/g/"}, TResolveCase{"/g", "http://a/g"}, TResolveCase{"//g", "http://g"},
        TResolveCase{"?y", "http://a/b/c/d;p?y"}, TResolveCase{"g?y", "http://a/b/c/g?y"},
        TResolveCase{"#s", "http://a/b/c/d;p?q"}, TResolveCase{"g#s", "http://a/b/c/g"},
        TResolveCase{";x", "http://a/b/c/;x"}, TResolveCase{"", "http://a/b/c/d;p?q"},
        TResolveCase{".", "http://a/b/c/"}, TResolveCase{"..", "http://a/b/"}, TResolveCase{"../g", "http://a/b/g"},
        TResolveCase{"../..", "http://a/"}, TResolveCase{"../../../../g", "http://a/g"},
        TResolveCase{"/./g", "http://a/g"}, TResolveCase{"/../g", "http://a/g"}, TResolveCase{"g.", "http://a/b/c/g."},
        TResolveCase{"..g", "http://a/b/c/..g"}, TResolveCase{"./g/.", "http://a/b/c/g/"},
        TResolveCase{"g/../h", "http://a/b/c/h"}, TResolveCase{"g;x=1/../y", "http://a/b/c/y"},
        TResolveCase{"g?y/../x", "http://a/b/c/g?y/../x"}, TResolveCase{"HTTP://Other:9/Z/../Y", "http://other:9/Y"},
        TResolveCase{"//other:9/y", "http://other:9/y"}, TResolveCase{"/%2e%2e", "http://a/"},
        TResolveCase{"a/%2E/b", "http://a/b/c/a/b"}, TResolveCase{"/..%2F..%2Fx", "http://a/..%2F..%2Fx"},
        TResolveCase{"..\\..\\x", "http://a/b/c/..%5C..%5Cx"}, TResolveCase{"/a%00b%0A", "http://a/a%00b%0A"},
        TResolveCase{"x y?a b", "http://a/b/c/x%20y?a%20b"}, TResolveCase{"https://other/x", "https://other/x"},
        TResolveCase{"a:b", "(none)"}, TResolveCase{"http:g", "(none)"}, TResolveCase{"//h:99999/", "(none)"},
        TResolveCase{"mailto:x@y", "(none)"}));

// A reference without a scheme stays on https; one with a scheme takes its own.
TEST(HttpUrl, ResolvesAgainstAnHttpsAddress)
{
    const std::optional<THttpUrl> base = ParseHttpUrl("https://h:8443/a/b");
    ASSERT_TRUE(base);
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "c")), "https://h:8443/a/c");
    // A new host brings its own port: 8443 is not carried over, and the https default is not
    // written out.
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "//other/x")), "https://other/x");
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "http://other/x")), "http://other/x");
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "ftp://other/x")), "(none)");
}

// With an empty base path, "x" gains the slash it needs after the host, whereas "?q" keeps the
// path empty and so is written without one.
TEST(HttpUrl, ResolvesAgainstAnAddressWithoutPath)
{
    const std::optional<THttpUrl> base = ParseHttpUrl("http://h:5000");
    ASSERT_TRUE(base);
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "x")), "http://h:5000/x");
    EXPECT_EQ(Text(ResolveHttpUrl(*base, "?q")), "http://h:5000?q");
}

} // namespace
