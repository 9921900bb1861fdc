/*
 * Builds GPX documents in memory as one string: a fixed head, a run of waypoints, a fixed tail.
 * PocketQuery numbers its caches and draws code, coordinates, ids and filler text from that
 * number; PocketQueryWith takes the codes from the caller and keeps the rest of each waypoint
 * fixed. Neither uses a clock or random numbers, so equal arguments give equal bytes.
 */
#include "tests/support/gpx_builder.h"

namespace {

// The 31 digits of a code, without I, L, O, S and U. CacheCode divides by 31, so that number and
// the length of this string must change together.
constexpr const char* kDigits = "0123456789ABCDEFGHJKMNPQRTVWXYZ";

// The name and desc here stand before the first waypoint, so a rewrite that edits only inside
// waypoints must leave them alone. The groundspeak prefix is not declared here but on each cache
// element.
constexpr const char* kHead
    = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<gpx xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\" creator=\"Groundspeak\" "
      "xmlns=\"http://www.topografix.com/GPX/1/0\">\r\n"
      "  <name>Pocket Query</name>\r\n"
      "  <desc>Geocache file generated for the tests</desc>\r\n"
      "  <time>2026-12-01T10:00:00Z</time>\r\n";
constexpr const char* kTail = "</gpx>\r\n";

std::string Filler(std::size_t length, int seed)
{
    // Stepping by 7 through 12 words visits every word before one repeats, as 7 and 12 share no
    // factor; seed 0 starts with words 0, 7, 2, 9. The seed shifts the start, so neighbouring
    // caches get different text.
    static const std::string words[] = {"Park ", "near ", "the ", "old ", "bridge; ", "look ", "behind ", "a ",
        "stone & ", "tree. ", "TFTC! ", "Muggles <careful> "};
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i)
        text += words[(i * 7 + static_cast<std::size_t>(seed)) % std::size(words)];
    // The cut comes before the escaping, so it can never split a reference such as "&amp;". The
    // result may therefore be longer than `length`, which counts the characters an XML reader
    // would see.
    text.resize(length);
    // Plain element text: the "&", "<" and ">" of the words must be references.
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string CacheCode(int index)
{
    std::string code;
    // The offset gives every index from 0 up at least three digits: index 0 is 4096 = 4*961 + 8*31
    // + 4, hence "GC484", and index 1 is "GC485". Digits come out lowest first, so each goes in at
    // the front.
    unsigned value = static_cast<unsigned>(index) + 4096;
    do {
        code.insert(code.begin(), kDigits[value % 31]);
        value /= 31;
    } while (value != 0);
    return "GC" + code;
}

std::string PocketQuery(int caches, std::size_t bytesPerCache)
{
    std::string gpx = kHead;
    // About 1500 bytes are reckoned for everything but the long description, so the default 2000
    // leaves 500 for it. The comparison also keeps the unsigned subtraction from wrapping round.
    const std::size_t longText = bytesPerCache > 1500 ? bytesPerCache - 1500 : 100;
    for (int i = 0; i < caches; ++i) {
        const std::string code = CacheCode(i);
        const std::string number = std::to_string(i);
        // Caches 0, 3, 6 and so on have their description in CDATA, where the bare "&" of "Finder
        // & Co" is legal; the plain descriptions have none.
        const bool cdata = i % 3 == 0;
        gpx += "  <wpt lat=\"51." + number + "\" lon=\"-0." + number
            + "\">\r\n"
              "    <time>2026-11-30T00:00:00Z</time>\r\n"
              "    <name>"
            + code + "</name>\r\n";
        gpx += cdata ? "    <desc><![CDATA[Cache " + number + " by Finder & Co, Traditional Cache (1.5/2)]]></desc>\r\n"
                     : "    <desc>Cache " + number + " by Finder, Traditional Cache (1.5/2)</desc>\r\n";
        gpx += "    <url>http://www.geocaching.com/seek/cache_details.aspx?wp=" + code
            + "</url>\r\n"
              "    <sym>Geocache</sym>\r\n"
              "    <type>Geocache|Traditional Cache</type>\r\n"
              "    <groundspeak:cache id=\""
            + number
            + "\" available=\"True\" archived=\"False\" "
              "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0\">\r\n"
              "      <groundspeak:name>Cache "
            + number
            + "</groundspeak:name>\r\n"
              "      <groundspeak:placed_by>Finder</groundspeak:placed_by>\r\n"
              "      <groundspeak:difficulty>1.5</groundspeak:difficulty>\r\n"
              "      <groundspeak:terrain>2</groundspeak:terrain>\r\n"
              "      <groundspeak:short_description html=\"False\">"
            + Filler(120, i)
            + "</groundspeak:short_description>\r\n"
              "      <groundspeak:long_description html=\"False\">"
            + Filler(longText, i + 1)
            + "</groundspeak:long_description>\r\n"
              "      <groundspeak:logs>\r\n"
              "        <groundspeak:log id=\""
            + number
            + "1\">\r\n"
              "          <groundspeak:type>Found it</groundspeak:type>\r\n"
              "          <groundspeak:finder id=\"7\">Walker</groundspeak:finder>\r\n"
              "          <groundspeak:text encoded=\"False\">"
            + Filler(300, i + 2)
            + "</groundspeak:text>\r\n"
              "        </groundspeak:log>\r\n"
              "      </groundspeak:logs>\r\n"
              "    </groundspeak:cache>\r\n"
              "  </wpt>\r\n"
              "  <wpt lat=\"51."
            + number + "1\" lon=\"-0." + number
            + "1\">\r\n"
              "    <name>PK"
            + code.substr(2)
            + "</name>\r\n"
              "    <desc>Parking Area</desc>\r\n"
              "    <sym>Parking Area</sym>\r\n"
              "  </wpt>\r\n";
    }
    return gpx + kTail;
}

// The codes go in as they are, without escaping, so one holding "&" or "<" would break the XML. No
// codes give just head and tail; a repeated code gives a repeated waypoint.
std::string PocketQueryWith(const std::vector<std::string>& codes)
{
    std::string gpx = kHead;
    for (const std::string& code : codes) {
        gpx += "  <wpt lat=\"51.5\" lon=\"-0.12\">\r\n"
               "    <name>"
            + code
            + "</name>\r\n"
              "    <desc>Cache "
            + code
            + " by tester, Traditional Cache (1.5/2)</desc>\r\n"
              "    <groundspeak:cache id=\"1\" available=\"True\" archived=\"False\" "
              "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0\">\r\n"
              "      <groundspeak:name>Cache "
            + code
            + "</groundspeak:name>\r\n"
              "    </groundspeak:cache>\r\n"
              "  </wpt>\r\n";
    }
    return gpx + kTail;
}
