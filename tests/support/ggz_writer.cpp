/*
 * Builds GGZ archives in memory, byte by byte, so that tests control their exact shape. MakeGgz
 * fixes the line ends of each GPX text first, then measures the waypoint spans in the result,
 * writes the index from those spans and the CRCs, and zips index and data together. The order
 * matters, because offsets and CRCs hold only for the bytes finally stored. GgzWithIndex zips the
 * same data again around another index.
 */
#include "tests/support/ggz_writer.h"

#include <cstdio>
#include <stdexcept>

#include <zlib.h>

#include "core/zip/zip_format.h"

namespace {

using namespace zip_format;

// 2026-12-01 10:00:00 in the zip's MS-DOS form.
constexpr std::uint16_t kDosTime = (10 << 11);
// The year since 1980 sits above four bits of month and five of day: 46, 12 and 1 give 0x5D81.
constexpr std::uint16_t kDosDate = ((2026 - 1980) << 9) | (12 << 5) | 1;

// Negative window bits make zlib write a bare deflate stream without its own header and checksum,
// which is the form a zip member holds.
std::string RawDeflate(const std::string& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete
    // the stream; the string is cut to the bytes produced afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees the stream before the result is tested, so that the throw below does not leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

// Expects text with CR LF ends: with `crlf` it comes back as it is, and LF-only input is not
// converted. Otherwise only a CR directly before an LF goes; a lone CR stays.
std::string LineEnds(const std::string& text, bool crlf)
{
    if (crlf)
        return text;
    std::string bare;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        bare += text[i];
    }
    return bare;
}

// The text between `open` and the next `close` at or after `from` and before `limit`.
std::string TextOf(
    const std::string& gpx, std::size_t from, std::size_t limit, const std::string& open, const std::string& close)
{
    const std::size_t begin = gpx.find(open, from);
    // A tag found at or past `limit` belongs to a later waypoint, so this one counts as having
    // none.
    if (begin == std::string::npos || begin >= limit)
        return {};
    const std::size_t end = gpx.find(close, begin);
    return gpx.substr(begin + open.size(), end - begin - open.size());
}

// Only the upper-case form is padded to eight digits: 0x00AB12CD becomes "00AB12CD" or "ab12cd".
// The buffer holds eight digits and the terminating null.
std::string CrcText(std::uint32_t crc, bool upper)
{
    char text[9];
    std::snprintf(text, sizeof text, upper ? "%08X" : "%x", static_cast<unsigned>(crc));
    return text;
}

} // namespace

std::uint32_t Crc32Of(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Writes each local header with its data straight into the archive and collects the matching
// central records on the side, since these must follow the last member. CRC and sizes are known
// before the header is written, so the flags stay 0 and no data descriptor follows the data. A
// directory entry has no data, a zero CRC and the stored method, whatever its other fields say.
std::string ZipOf(const std::vector<TZipEntry>& entries, const std::string& comment)
{
    std::string archive;
    std::string central;
    for (const TZipEntry& entry : entries) {
        const bool deflate = entry.deflated && !entry.directory;
        const std::string data = entry.directory ? std::string() : (deflate ? RawDeflate(entry.bytes) : entry.bytes);
        const std::uint32_t crc = entry.directory ? 0 : Crc32Of(entry.bytes);
        const std::uint32_t size = entry.directory ? 0 : static_cast<std::uint32_t>(entry.bytes.size());
        // Taken before the header is appended, because the central record must point at the
        // header's first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint16_t method = deflate ? kMethodDeflated : kMethodStored;

        Put32(archive, kLocalHeaderSignature);
        Put16(archive, kVersionDeflate);
        Put16(archive, 0);
        Put16(archive, method);
        Put16(archive, kDosTime);
        Put16(archive, kDosDate);
        Put32(archive, crc);
        Put32(archive, static_cast<std::uint32_t>(data.size()));
        Put32(archive, size);
        Put16(archive, static_cast<std::uint16_t>(entry.name.size()));
        Put16(archive, 0);
        archive += entry.name;
        archive += data;

        Put32(central, kCentralHeaderSignature);
        Put16(central, 0x031e); // made on Unix, version 3.0
        Put16(central, kVersionDeflate);
        Put16(central, 0);
        Put16(central, method);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, static_cast<std::uint32_t>(data.size()));
        Put32(central, size);
        Put16(central, static_cast<std::uint16_t>(entry.name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        // The upper half is the Unix mode, a folder with 0755 or a regular file with 0644; the
        // 0x10 of a folder is the MS-DOS directory attribute.
        Put32(central, entry.directory ? 0x41ed0010u : 0x81a40000u);
        Put32(central, offset);
        central += entry.name;
    }
    const std::uint32_t central_offset = static_cast<std::uint32_t>(archive.size());
    archive += central;
    Put32(archive, kEndSignature);
    Put16(archive, 0);
    Put16(archive, 0);
    // The entry count goes in twice, for this disk and for the whole archive, which are the same
    // in a single-disk zip.
    Put16(archive, static_cast<std::uint16_t>(entries.size()));
    Put16(archive, static_cast<std::uint16_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(central.size()));
    Put32(archive, central_offset);
    Put16(archive, static_cast<std::uint16_t>(comment.size()));
    archive += comment;
    return archive;
}

// Offsets are bytes into `gpx` exactly as passed, so it must already have its final line ends.
// `file` is left for the caller to set.
std::vector<TGgzListedCache> ListCaches(const std::string& gpx, TGgzSpan span)
{
    std::vector<TGgzListedCache> caches;
    for (std::size_t at = gpx.find("<wpt"); at != std::string::npos;) {
        const std::size_t close = gpx.find("</wpt>", at);
        // 6 is the length of "</wpt>", so the element's end lies just past its closing tag.
        const std::size_t element_end = close + 6;
        const std::size_t next = gpx.find("<wpt", element_end);
        // An up-to-next span also takes in the white space after the element; the last waypoint,
        // with no successor, runs up to "</gpx>".
        const std::size_t end
            = span == TGgzSpan::Element ? element_end : (next != std::string::npos ? next : gpx.rfind("</gpx>"));
        // A waypoint without cache data gets no entry, yet its start still ends the span of the
        // waypoint before it.
        if (gpx.substr(at, element_end - at).find("<groundspeak:cache") != std::string::npos) {
            TGgzListedCache cache;
            // A waypoint's own <name> holds the cache code. The search cannot stop at
            // <groundspeak:name>, because the "<" must stand directly before "name".
            cache.code = TextOf(gpx, at, element_end, "<name>", "</name>");
            cache.name = TextOf(gpx, at, element_end, "<groundspeak:name>", "</groundspeak:name>");
            cache.span = at;
            cache.length = end - at;
            caches.push_back(cache);
        }
        at = next;
    }
    return caches;
}

// `names` and `data` run in parallel, and each cache is listed under the file whose position its
// `file` holds, so that field must be set beforehand.
std::string GgzIndexOf(const std::vector<std::string>& names, const std::vector<std::string>& data,
    const std::vector<TGgzListedCache>& caches, const TGgzShape& shape)
{
    const std::string eol = shape.crlf ? "\r\n" : "\n";
    // Indented: every element on a line of its own; otherwise each <gch> whole on one line.
    const std::string in2 = shape.indented ? "    " : "  ";
    // With these and `el` empty, the pieces of an entry join into one line, which the `eol` after
    // </gch> still ends.
    const std::string in3 = shape.indented ? "      " : "";
    const std::string in4 = shape.indented ? "        " : "";
    const std::string el = shape.indented ? eol : "";
    std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + eol;
    index += shape.namespaced ? "<ggz xmlns=\"http://www.opencaching.com/xmlschemas/ggz/1/0\">" : "<ggz>";
    index += eol + "  <time>2026-12-01T10:00:00Z</time>" + eol;
    index += "  <!-- written by the tests; <gch> in a comment is no entry -->" + eol;
    for (std::size_t f = 0; f < data.size(); ++f) {
        index += "  <file>" + eol;
        index += in2 + "<name>" + names[f] + "</name>" + eol;
        index += in2 + "<crc>" + CrcText(Crc32Of(data[f]), shape.upperCrc) + "</crc>" + eol;
        index += in2 + "<time>2026-12-01T10:00:00Z</time>" + eol;
        for (const TGgzListedCache& cache : caches) {
            if (cache.file != f)
                continue;
            index += in2 + "<gch>" + el;
            index += in3 + "<code>" + cache.code + "</code>" + el;
            index += in3 + "<name>" + cache.name + "</name>" + el;
            index += in3 + "<type>Traditional Cache</type>" + el;
            index += in3 + "<lat>51.5</lat>" + el + in3 + "<lon>-0.12</lon>" + el;
            index += in3 + "<file_pos>" + std::to_string(cache.span) + "</file_pos>" + el;
            index += in3 + "<file_len>" + std::to_string(cache.length) + "</file_len>" + el;
            index += in3 + "<ratings>" + el;
            index += in4 + "<awesomeness>3.0</awesomeness>" + el + in4 + "<difficulty>1.5</difficulty>" + el;
            index += in4 + "<size>2.0</size>" + el + in4 + "<terrain>2.0</terrain>" + el;
            index += in3 + "</ratings>" + el;
            index += in3 + "<found>false</found>" + el;
            index += in2 + "</gch>" + eol;
        }
        index += "  </file>" + eol;
    }
    return index + "</ggz>" + eol;
}

namespace {

// Takes the index text apart from `ggz`, so that a changed index can be packed with unchanged
// data. The index goes before or after the data files as the shape says, and folder entries
// precede what they contain.
std::vector<TZipEntry> GgzEntries(const TGgz& ggz, const std::string& index, const TGgzShape& shape)
{
    std::vector<TZipEntry> entries;
    const auto add_index = [&] {
        if (shape.directoryEntries) {
            for (const char* folder : {"index/", "index/com/", "index/com/garmin/", "index/com/garmin/geocaches/",
                     "index/com/garmin/geocaches/v0/"})
                entries.push_back({folder, {}, true});
        }
        entries.push_back({kGgzIndexName, index});
    };
    if (shape.indexFirst)
        add_index();
    if (shape.directoryEntries)
        entries.push_back({"data/", {}, true});
    for (std::size_t f = 0; f < ggz.data.size(); ++f)
        entries.push_back({ggz.dataNames[f], ggz.data[f]});
    if (!shape.indexFirst)
        add_index();
    return entries;
}

} // namespace

TGgz MakeGgz(const std::vector<std::string>& gpx, const TGgzShape& shape)
{
    TGgz ggz;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < gpx.size(); ++f) {
        // The first file is "1.gpx" in the index and "data/1.gpx" in the zip.
        names.push_back(std::to_string(f + 1) + ".gpx");
        ggz.dataNames.push_back("data/" + names.back());
        ggz.data.push_back(LineEnds(gpx[f], shape.crlf));
        for (TGgzListedCache cache : ListCaches(ggz.data.back(), shape.span)) {
            // ListCaches sees one text at a time, so the link to its file is made here; GgzIndexOf
            // groups the entries by it.
            cache.file = f;
            ggz.caches.push_back(cache);
        }
    }
    ggz.index = GgzIndexOf(names, ggz.data, ggz.caches, shape);
    ggz.archive = ZipOf(GgzEntries(ggz, ggz.index, shape), shape.comment);
    return ggz;
}

// Pass the shape given to MakeGgz to keep the member order, folder entries and comment the same.
// The index is stored as given, without checking it against the data, so a test can pack one whose
// CRC does not match.
std::string GgzWithIndex(const TGgz& ggz, const std::string& index, const TGgzShape& shape)
{
    return ZipOf(GgzEntries(ggz, index, shape), shape.comment);
}
