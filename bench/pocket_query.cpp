/*
 * Generates a GPX file of made-up geocaches, with optional lists of their ratings and names.
 * WritePocketQuery owns one seeded generator, which TCodeMaker and TCacheWriter share by
 * reference, so adding, dropping or moving a single draw changes what comes after it. Each cache
 * and its child waypoints are built in a string with CR LF line ends, and Emit then writes that
 * block with the line ends that are wanted. Text from the tables goes out as it stands, so an
 * entry must already be escaped for XML.
 */
#include "bench/pocket_query.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kEol = "\r\n";

// splitmix64: tiny, fast and the same on every platform, unlike the standard distributions.
class TRandom {
public:
    // Any seed will do, zero included: Next moves the state on before mixing it.
    explicit TRandom(std::uint64_t seed) : state_(seed) { }

    // Relies on unsigned wrap-around. state_ itself just grows by a constant; the mixing is done
    // on a copy.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // `bound` is a divisor and must be above 0; results run from 0 to bound - 1.
    int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
    // Both ends can come up: Between(1, 3) is 1 + Below(3), so 1, 2 or 3.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // Takes one draw whatever the percentage; 0 never succeeds and 100 always does.
    bool Chance(int percent) { return Below(100) < percent; }
    double Uniform(double low, double high)
    {
        // The top 53 bits, as many as a double holds exactly, times 2^-53 give a fraction from 0
        // to just under 1.
        return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
    }
    // Each position is equally likely, so an entry listed twice comes up twice as often.
    template <typename T, std::size_t N> const T& Pick(const T (&items)[N])
    {
        return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
    }

private:
    std::uint64_t state_;
};

constexpr std::string_view kWords[] = {"the", "cache", "is", "hidden", "near", "old", "bridge", "along", "trail",
    "behind", "a", "large", "rock", "and", "under", "some", "bark", "please", "replace", "it", "as", "found", "muggles",
    "are", "often", "around", "during", "weekends", "parking", "available", "at", "the", "church", "walk", "through",
    "forest", "to", "small", "clearing", "with", "view", "over", "valley", "der", "Weg", "führt", "durch", "den",
    "Wald", "zur", "Mühle", "am", "Bach", "entlang", "schöne", "Aussicht", "über", "Täler", "und", "Hügel", "bitte",
    "Logbuch", "zurücklegen", "stage", "coordinates", "count", "windows", "on", "tower", "add", "numbers", "final",
    "container", "magnetic", "nano", "log", "only", "bring", "pen", "&amp;", "enjoy", "walk", "history", "village",
    "mill", "built", "in", "century", "rebuilt", "after", "fire", "thanks", "for", "visiting"};
constexpr std::string_view kTitleWords[] = {"Old", "Mill", "Brunnen", "Waldweg", "Bridge", "Tower", "Quarry", "Chapel",
    "Lookout", "Spring", "Hollow", "Rabbit", "Fox", "Stone", "Kapelle", "Lindenbaum"};
constexpr std::string_view kOwners[] = {"robertlipe", "vptsz", "Geoteufel", "Badner-Bub", "AnSiVa", "hanslinde", "B39",
    "Ute und Conny", "trailrunner", "Mühlenfreunde", "the_cachers", "Rosie &amp; Tom"};
constexpr std::string_view kTypes[]
    = {"Traditional Cache", "Multi-cache", "Unknown Cache", "Letterbox Hybrid", "Earthcache", "Wherigo Cache"};
constexpr std::string_view kContainers[] = {"Micro", "Small", "Regular", "Large", "Other"};
// Three of the five entries are the same, so about 60 percent of the logs say "Found it".
constexpr std::string_view kLogTypes[] = {"Found it", "Found it", "Found it", "Didn't find it", "Write note"};
constexpr std::string_view kAttributes[] = {"Dogs", "Bicycles", "Available at all times", "Parking available",
    "Takes less than an hour", "Scenic view", "Ticks", "Stroller accessible"};
// Serves for difficulty and terrain, and for the ratings list as well.
constexpr std::string_view kDifficulties[] = {"1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5"};
// Paired with kChildPrefixes by index: entry 1 of each makes an S1 waypoint of the kind "Stages of
// a Multicache". Keep the two in step.
constexpr std::string_view kChildKinds[]
    = {"Parking Area", "Stages of a Multicache", "Question to Answer", "Reference Point"};
constexpr std::string_view kChildPrefixes[] = {"PK", "S1", "QA", "RP"};
// The 31 digits of the newer codes in order of value; their number must match the 31 used in
// TCodeMaker.
constexpr std::string_view kCodeDigits = "0123456789ABCDEFGHJKMNPQRTVWXYZ";

// Unique cache codes in a shuffled order: mostly five characters after "GC", one in fifty of
// the older four-character kind, which may stand inside a newer code as real ones do.
class TCodeMaker {
public:
    // The offsets are drawn in the order in which the members are declared, so reordering the
    // members would change the codes.
    explicit TCodeMaker(TRandom& random)
        : random_(random), newOffset_(random.Next() % kNewRange), oldOffset_(random.Next() % kOldRange)
    {
    }

    std::string Next()
    {
        std::string code = "GC";
        if (random_.Chance(2)) {
            // The step shares no factor with the range, so no value returns until all 61440 have
            // been used. They lie between 0x1000 and 0xFFFF, which always gives four hex digits.
            const std::uint64_t value = 0x1000 + (oldOffset_ + oldCount_++ * 40507) % kOldRange;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04llX", static_cast<unsigned long long>(value));
            return code + hex;
        }
        // The same walk over 31^4 to 31^5 - 1, so there are exactly five base-31 digits and no
        // clash with the four-character codes. A value returns only after 27705630 of them.
        std::uint64_t value = kNewFloor + (newOffset_ + newCount_++ * 7777777) % kNewRange;
        std::string digits;
        // The lowest digit comes out first, hence the insertion at the front: 923521 leaves the
        // remainders 0, 0, 0, 0, 1 and becomes "10000".
        for (; value; value /= 31)
            digits.insert(digits.begin(), kCodeDigits[value % 31]);
        return code + digits;
    }

private:
    static constexpr std::uint64_t kNewFloor = 31ull * 31 * 31 * 31;
    static constexpr std::uint64_t kNewRange = 31 * kNewFloor - kNewFloor; // coprime with 7777777
    static constexpr std::uint64_t kOldRange = 0x10000 - 0x1000;           // coprime with 40507
    TRandom& random_;
    std::uint64_t newOffset_, oldOffset_, newCount_ = 0, oldCount_ = 0;
};

// Appends GPX elements to a string that it neither owns nor clears; the string and the generator
// must outlive the writer.
class TCacheWriter {
public:
    TCacheWriter(TRandom& random, std::string& out) : random_(random), out_(out) { }

    // `text` comes without its line end. CR LF is added even when bare line feeds are wanted,
    // because Emit converts later.
    void Line(int indent, std::string_view text)
    {
        out_.append(static_cast<std::size_t>(indent), ' ');
        out_ += text;
        out_ += kEol;
    }

    // Spaces go between the words only, so a full stop or tag can follow directly; a count of 0
    // adds nothing.
    void Words(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i)
                out_ += ' ';
            out_ += random_.Pick(kWords);
        }
    }

    // Sentences up to about `bytes`, broken into lines as the site breaks long texts.
    void Prose(std::size_t bytes, bool html)
    {
        // The target is a size of the whole buffer: with 1000 bytes in it and 40 asked for,
        // sentences are added until it holds at least 1040. No sentence is cut, so the text may
        // run over.
        const std::size_t end = out_.size() + bytes;
        while (out_.size() < end) {
            // Opening and closing tags are drawn apart and need not pair up. Without `html` no
            // draw is spent on them.
            if (html && random_.Chance(30))
                out_ += "&lt;p&gt;";
            Words(random_.Between(6, 18));
            out_ += random_.Chance(15) ? "!" : ".";
            if (html && random_.Chance(30))
                out_ += "&lt;/p&gt;";
            if (random_.Chance(35))
                out_ += kEol;
            else
                out_ += ' ';
        }
    }

    std::string Title()
    {
        std::string title(random_.Pick(kTitleWords));
        title += ' ';
        title += random_.Pick(kTitleWords);
        if (random_.Chance(30))
            title += " #" + std::to_string(random_.Between(1, 40));
        return title;
    }

    // The ranges are those of the bounds line in WriteHeader; change both together.
    std::string Coordinates()
    {
        char text[64];
        std::snprintf(
            text, sizeof text, "lat=\"%.6f\" lon=\"%.6f\"", random_.Uniform(47.3, 54.9), random_.Uniform(6.0, 14.9));
        return text;
    }

    // The day stops at 28, so that it exists in every month.
    std::string Date()
    {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:00:00Z", random_.Between(2001, 2023),
            random_.Between(1, 12), random_.Between(1, 28), random_.Between(0, 23));
        return text;
    }

    std::string Guid()
    {
        // 32 hex digits, 4 hyphens and the terminating zero take 37 of the 40 characters.
        char text[40];
        const std::uint64_t a = random_.Next(), b = random_.Next();
        // Two draws supply all 128 bits: `a` fills the first three groups, `b` the last two. The
        // casts match the llx format wherever std::uint64_t is another type.
        std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx", (unsigned long long)(a >> 32),
            (unsigned long long)(a >> 16 & 0xFFFF), (unsigned long long)(a & 0xFFFF), (unsigned long long)(b >> 48),
            (unsigned long long)(b & 0xFFFFFFFFFFFFull));
        return text;
    }

    void Cache(const std::string& code, bool lean)
    {
        // Values that appear in several elements are drawn once and kept, so that the summary and
        // the elements below agree.
        const std::string title = Title();
        const std::string owner(random_.Pick(kOwners));
        const std::string type(random_.Pick(kTypes));
        const std::string difficulty(random_.Pick(kDifficulties)), terrain(random_.Pick(kDifficulties));
        // One draw decides for both the summary and the cache name.
        const bool cdata = random_.Chance(5);
        const std::string summary = title + " by " + owner + ", " + type + " (" + difficulty + "/" + terrain + ")";

        Line(2, "<wpt " + Coordinates() + ">");
        Line(4, "<time>" + Date() + "</time>");
        Line(4, "<name>" + code + "</name>");
        Line(4, cdata ? "<desc><![CDATA[" + summary + "]]></desc>" : "<desc>" + summary + "</desc>");
        Line(4, "<url>http://www.geocaching.com/seek/cache_details.aspx?guid=" + Guid() + "</url>");
        Line(4, "<urlname>" + title + "</urlname>");
        Line(4, "<sym>Geocache</sym>");
        Line(4, "<type>Geocache|" + type + "</type>");
        Line(4,
            "<groundspeak:cache id=\"" + std::to_string(random_.Between(10000, 9999999))
                + "\" available=\"True\" archived=\"False\" "
                  "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0\">");
        Line(6,
            cdata ? "<groundspeak:name><![CDATA[" + title + "]]></groundspeak:name>"
                  : "<groundspeak:name>" + title + "</groundspeak:name>");
        Line(6, "<groundspeak:placed_by>" + owner + "</groundspeak:placed_by>");
        Line(6,
            "<groundspeak:owner id=\"" + std::to_string(random_.Between(1000, 9999999)) + "\">" + owner
                + "</groundspeak:owner>");
        Line(6, "<groundspeak:type>" + type + "</groundspeak:type>");
        Line(6, "<groundspeak:container>" + std::string(random_.Pick(kContainers)) + "</groundspeak:container>");
        // Leaving a block out also leaves out its draws, so a lean file is not simply the full
        // file of the same seed with parts removed.
        if (!lean)
            Attributes();
        Line(6, "<groundspeak:difficulty>" + difficulty + "</groundspeak:difficulty>");
        Line(6, "<groundspeak:terrain>" + terrain + "</groundspeak:terrain>");
        Line(6, "<groundspeak:country>Germany</groundspeak:country>");
        Line(6, "<groundspeak:state>Baden-Württemberg</groundspeak:state>");
        // Words appends to the buffer itself, so this line is built in place and has to add its
        // own line end.
        out_ += "      <groundspeak:short_description html=\"False\">";
        Words(lean ? random_.Between(12, 20) : random_.Between(30, 50));
        out_ += ".</groundspeak:short_description>";
        out_ += kEol;
        if (!lean)
            LongDescription();
        out_ += "      <groundspeak:encoded_hints>";
        Words(random_.Between(3, 10));
        out_ += "</groundspeak:encoded_hints>";
        out_ += kEol;
        Logs(lean ? 1 : random_.Between(4, 6), lean);
        if (!lean && random_.Chance(15))
            TravelBug();
        Line(4, "</groundspeak:cache>");
        Line(2, "</wpt>");
    }

    void Attributes()
    {
        Line(6, "<groundspeak:attributes>");
        // The count is drawn once, at the start of the loop. Id and name are drawn apart, so an id
        // does not stand for a particular name.
        for (int i = random_.Between(3, 7); i > 0; --i)
            Line(8,
                "<groundspeak:attribute id=\"" + std::to_string(random_.Between(1, 70)) + "\" inc=\""
                    + (random_.Chance(80) ? "1" : "0") + "\">" + std::string(random_.Pick(kAttributes))
                    + "</groundspeak:attribute>");
        Line(6, "</groundspeak:attributes>");
    }

    void LongDescription()
    {
        // Some exporters wrap the listing's HTML in a CDATA section instead of escaping it.
        const bool cdata = random_.Chance(10);
        out_ += "      <groundspeak:long_description html=\"True\">";
        if (cdata) {
            // The raw tags and the bare & are well-formed only inside the CDATA section.
            out_ += "<![CDATA[<p>A listing with <b>raw</b> HTML & such.</p>";
            out_ += kEol;
        }
        // An escaped tag inside CDATA would be read as literal text, so Prose is told to add none
        // there.
        Prose(static_cast<std::size_t>(random_.Between(3000, 4400)), !cdata);
        // The section must be closed with ]]> before the element's end tag, or that tag would
        // count as text.
        out_ += cdata ? "<p>See you there!</p>]]></groundspeak:long_description>"
                      : "&lt;p&gt;Happy caching!&lt;/p&gt;</groundspeak:long_description>";
        out_ += kEol;
    }

    void Logs(int count, bool lean)
    {
        Line(6, "<groundspeak:logs>");
        for (int i = 0; i < count; ++i) {
            Line(8, "<groundspeak:log id=\"" + std::to_string(random_.Between(100000000, 999999999)) + "\">");
            Line(10, "<groundspeak:date>" + Date() + "</groundspeak:date>");
            Line(10, "<groundspeak:type>" + std::string(random_.Pick(kLogTypes)) + "</groundspeak:type>");
            Line(10,
                "<groundspeak:finder id=\"" + std::to_string(random_.Between(1000, 9999999)) + "\">"
                    + std::string(random_.Pick(kOwners)) + "</groundspeak:finder>");
            out_ += "          <groundspeak:text encoded=\"False\">";
            // Prose ends with a space or a line end, so the closing word needs no separator.
            Prose(static_cast<std::size_t>(lean ? random_.Between(40, 80) : random_.Between(120, 520)), false);
            out_ += "TFTC</groundspeak:text>";
            out_ += kEol;
            Line(8, "</groundspeak:log>");
        }
        Line(6, "</groundspeak:logs>");
    }

    void TravelBug()
    {
        Line(6, "<groundspeak:travelbugs>");
        Line(8,
            "<groundspeak:travelbug id=\"" + std::to_string(random_.Between(100000, 9999999)) + "\" ref=\"TB"
                + std::to_string(random_.Between(1000, 99999)) + "\">");
        Line(10, "<groundspeak:name>" + Title() + " Traveller</groundspeak:name>");
        Line(8, "</groundspeak:travelbug>");
        Line(6, "</groundspeak:travelbugs>");
    }

    // Unlike a cache, a child waypoint has no groundspeak elements; `kind` fills its description,
    // link name, symbol and type.
    void Child(const std::string& name, std::string_view kind)
    {
        Line(2, "<wpt " + Coordinates() + ">");
        Line(4, "<time>" + Date() + "</time>");
        Line(4, "<name>" + name + "</name>");
        out_ += "    <cmt>";
        Words(random_.Between(4, 12));
        out_ += "</cmt>";
        out_ += kEol;
        Line(4, "<desc>" + std::string(kind) + "</desc>");
        Line(4, "<url>http://www.geocaching.com/seek/wpt.aspx?WID=" + Guid() + "</url>");
        Line(4, "<urlname>" + std::string(kind) + "</urlname>");
        Line(4, "<sym>" + std::string(kind) + "</sym>");
        Line(4, "<type>Waypoint|" + std::string(kind) + "</type>");
        Line(2, "</wpt>");
    }

private:
    TRandom& random_;
    std::string& out_;
};

// Writes `text`, made with CR LF line ends, with bare line feeds when they are wanted: the same
// file otherwise, drawn from the same random numbers.
void Emit(std::ostream& gpx, std::string_view text, bool line_feeds_only)
{
    if (!line_feeds_only) {
        gpx.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A CR is dropped only when its LF follows in the same text; a lone CR stays. Callers must
        // therefore not split a pair over two calls.
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'))
            plain += text[at];
    }
    gpx.write(plain.data(), static_cast<std::streamsize>(plain.size()));
}

void WriteHeader(std::ostream& gpx, bool line_feeds_only)
{
    // Adjacent literals join, so the whole gpx tag is one line. The header is fixed and takes no
    // draws.
    const std::string_view lines[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<gpx xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "version=\"1.0\" creator=\"Groundspeak Pocket Query\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
        "http://www.topografix.com/GPX/1/0/gpx.xsd http://www.groundspeak.com/cache/1/0 "
        "http://www.groundspeak.com/cache/1/0/cache.xsd\" xmlns=\"http://www.topografix.com/GPX/1/0\">",
        "  <name>Benchmark pocket query</name>",
        "  <desc>Geocache file generated by Groundspeak</desc>",
        "  <author>Groundspeak</author>",
        "  <email>contact@groundspeak.com</email>",
        "  <time>2011-09-16T21:13:25.1723847Z</time>",
        "  <keywords>cache, geocache, groundspeak</keywords>",
        "  <bounds minlat=\"47.3\" minlon=\"6.0\" maxlat=\"54.9\" maxlon=\"14.9\" />",
    };
    for (std::string_view line : lines) {
        Emit(gpx, line, line_feeds_only);
        Emit(gpx, kEol, line_feeds_only);
    }
}

} // namespace

// `ratings` and `names` may be null. With no caches the header and the end tag still make a
// complete document.
void WritePocketQuery(const TPocketQueryOptions& options, std::ostream& gpx, std::ostream* ratings, std::ostream* names)
{
    TRandom random(options.seed);
    TCodeMaker codes(random);
    // Adding 0.5 before the cut rounds to the nearest whole percent: 0.125 gives 13, and a product
    // just under 29 gives 29.
    const int ratedPercent = static_cast<int>(options.ratedShare * 100 + 0.5);

    WriteHeader(gpx, options.lineFeedsOnly);
    std::string block;
    for (int i = 0; i < options.caches; ++i) {
        // The one string is reused, so memory is bounded by the largest cache with its children,
        // not by the file.
        block.clear();
        TCacheWriter writer(random, block);
        const std::string code = codes.Next();
        writer.Cache(code, options.lean);
        if (names)
            *names << code << '\n';

        // Chance stands first, so its draw is taken for lean files too; Between is drawn only when
        // there are children. The upper limit of 3 must stay within the child tables.
        const int children = random.Chance(40) && !options.lean ? random.Between(1, 3) : 0;
        for (int c = 0; c < children; ++c) {
            // The child takes over its cache's code without "GC": GC12345 gives PK12345.
            const std::string child = std::string(kChildPrefixes[static_cast<std::size_t>(c)]) + code.substr(2);
            writer.Child(child, kChildKinds[static_cast<std::size_t>(c)]);
            if (names)
                *names << child << '\n';
        }
        Emit(gpx, block, options.lineFeedsOnly);

        // Drawn whether or not a ratings file is wanted, so that the GPX file stays the same.
        const bool rated = random.Below(100) < ratedPercent;
        // Drawn for unrated caches too, so a different rated share changes the ratings list but
        // not the GPX file.
        const std::string_view rating = random.Pick(kDifficulties);
        // A line reads like "GC12345,4.5"; child waypoints get none.
        if (ratings && rated)
            *ratings << code << ',' << rating << '\n';
    }
    Emit(gpx, "</gpx>\r\n", options.lineFeedsOnly);
}
