// An archive past 4 GiB, where offsets and sizes need the ZIP64 records: its first member holds
// a little more than 4 GiB of zeros, which are never kept in memory: the archive is its bytes
// before and after those zeros, and the zeros are made as they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_block.h"
#include "core/zip/zip_format.h"
#include "core/zip/zip_rewriter.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"

using namespace zip_format;

namespace {

// 2^32 + 16 is 4294967312, so neither size of the member fits a 32-bit field. Cut to 32 bits it
// would become 16, and every position after the zeros would be wrong by 4 GiB.
constexpr std::uint64_t kZeros = (std::uint64_t{1} << 32) + 16;

// Bytes `head`, then kZeros zero bytes, then `tail`.
struct TZeroGapBytes {
    std::string head;
    std::string tail;

    std::uint64_t Size() const { return head.size() + kZeros + tail.size(); }
};

class TZeroGapSource : public TZipSource {
public:
    // Only a reference is kept, so the head and tail must outlive the source and must not change
    // while an archive is read through it.
    explicit TZeroGapSource(const TZeroGapBytes& bytes) : bytes_(bytes) { }

    std::uint64_t Size() const override { return bytes_.Size(); }
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override
    {
        // The offset is checked first so that the subtraction cannot wrap below zero. An empty
        // read exactly at the end passes.
        if (offset > Size() || size > Size() - offset)
            return false;
        const std::uint64_t gap_end = bytes_.head.size() + kZeros;
        // One read may cross from the head into the zeros and on into the tail, so each pass
        // serves only the run that lies in one of them. With a head of 59 bytes, a read of 100
        // bytes at offset 50 takes 9 from the head, then 91 zeros.
        for (std::size_t i = 0; i < size;) {
            const std::uint64_t at = offset + i;
            std::size_t run;
            if (at < bytes_.head.size()) {
                run = static_cast<std::size_t>(std::min<std::uint64_t>(size - i, bytes_.head.size() - at));
                std::memcpy(data + i, bytes_.head.data() + at, run);
            } else if (at < gap_end) {
                run = static_cast<std::size_t>(std::min<std::uint64_t>(size - i, gap_end - at));
                std::memset(data + i, 0, run);
            } else {
                // No limit is needed here: the check at the top already proved that what is left
                // of the read lies within the tail.
                run = size - i;
                std::memcpy(data + i, bytes_.tail.data() + (at - gap_end), run);
            }
            i += run;
        }
        return true;
    }

private:
    const TZeroGapBytes& bytes_;
};

// Keeps what is written as a head of `head_size` bytes, the zeros, and a tail; fails when the
// zeros are not zeros.
class TZeroGapSink : public TZipSink {
public:
    // The head's length must be known before the first write, as nothing in the bytes themselves
    // marks where the head ends and the zeros begin.
    explicit TZeroGapSink(std::size_t head_size) : headSize_(head_size) { }

    bool Write(const char* data, std::size_t size) override
    {
        static const std::string zeros(kZipBlockSize, '\0');
        const std::uint64_t gap_end = headSize_ + kZeros;
        for (std::size_t i = 0; i < size;) {
            std::size_t run;
            if (position_ < headSize_) {
                run = static_cast<std::size_t>(std::min<std::uint64_t>(size - i, headSize_ - position_));
                bytes.head.append(data + i, run);
            } else if (position_ < gap_end) {
                // The run is also held to the length of `zeros`, since memcmp would otherwise read
                // past that block when a single write is larger than it.
                run = static_cast<std::size_t>(std::min<std::uint64_t>({size - i, gap_end - position_, zeros.size()}));
                if (std::memcmp(data + i, zeros.data(), run) != 0)
                    return false;
            } else {
                run = size - i;
                bytes.tail.append(data + i, run);
            }
            i += run;
            // The position carries over from one call to the next, so the writer may cut its
            // output into pieces of any length, across either border.
            position_ += run;
        }
        return true;
    }

    TZeroGapBytes bytes;

private:
    std::size_t headSize_;
    std::uint64_t position_ = 0;
};

std::uint32_t ComputeCrcOfZeros()
{
    static const std::string block(kZipBlockSize, '\0');
    // The checksum is carried from block to block, so 4 GiB are summed with one block of zeros in
    // memory.
    std::uint32_t crc = zip_block::Crc32(0, nullptr, 0);
    for (std::uint64_t left = kZeros; left > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        crc = zip_block::Crc32(crc, block.data(), chunk);
        left -= chunk;
    }
    return crc;
}

std::uint32_t CrcOfZeros()
{
    // Summing this many bytes is slow, and the local and the central record both need the result,
    // so it is worked out on the first call and kept.
    static const std::uint32_t crc = ComputeCrcOfZeros();
    return crc;
}

// A stored member of kZeros zeros, then the pocket query's caches deflated, then the directory
// and the ZIP64 end records, as a ZIP64 writer lays them out.
TZeroGapBytes LargeArchive(const std::string& caches_archive)
{
    // The caches member, local record and all, taken from the pocket query.
    TZipMemorySource pocket_source(caches_archive);
    TZipArchive pocket;
    EXPECT_EQ(pocket.Open(pocket_source), TZipError::None);
    const TZipMember& caches = pocket.Members()[0];

    TZeroGapBytes bytes;
    const std::string name = "zeros.bin";
    std::string& head = bytes.head;
    Put32(head, kLocalHeaderSignature);
    Put16(head, kVersionZip64);
    Put16(head, 0);
    Put16(head, kMethodStored);
    Put16(head, 0x5000);
    Put16(head, 0x58b1);
    Put32(head, CrcOfZeros());
    // Both 32-bit sizes hold the marker, which sends the reader to the ZIP64 extra field after the
    // name for the real ones.
    Put32(head, kZip64Marker32);
    Put32(head, kZip64Marker32);
    Put16(head, static_cast<std::uint16_t>(name.size()));
    // The extra field takes 20 bytes: 2 for its id, 2 for its length, and 16 for two 64-bit sizes.
    // Uncompressed comes before compressed, and the two are equal because the member is stored.
    Put16(head, 20);
    head += name;
    Put16(head, kZip64ExtraId);
    Put16(head, 16);
    Put64(head, kZeros);
    Put64(head, kZeros);

    std::string& tail = bytes.tail;
    // The tail is still empty, so this is where it begins. The head is 59 bytes (30 fixed, 9 of
    // name, 20 of extra), which puts the caches at 4294967371, beyond what 32 bits can hold.
    const std::uint64_t caches_offset = head.size() + kZeros;
    tail += RawRecord(caches_archive, caches);

    // This must be taken while the tail holds the caches' record and nothing else, because the
    // directory starts right behind it.
    const std::uint64_t central_offset = caches_offset + tail.size();
    std::string central;
    Put32(central, kCentralHeaderSignature);
    Put16(central, 0x031e);
    Put16(central, kVersionZip64);
    Put16(central, 0);
    Put16(central, kMethodStored);
    Put16(central, 0x5000);
    Put16(central, 0x58b1);
    Put32(central, CrcOfZeros());
    Put32(central, kZip64Marker32);
    Put32(central, kZip64Marker32);
    Put16(central, static_cast<std::uint16_t>(name.size()));
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    // The zeros member starts at offset 0, which fits its 32-bit field. The extra field therefore
    // lists the two sizes and no offset.
    Put32(central, 0);
    central += name;
    Put16(central, kZip64ExtraId);
    Put16(central, 16);
    Put64(central, kZeros);
    Put64(central, kZeros);
    // The caches' central record from the pocket query, at its new offset.
    const std::size_t record = CentralRecordAt(caches_archive, 0);
    // The copy ends with the old extra field, so the new ZIP64 one can simply be appended. This
    // relies on the member having no comment, which would lie behind the extra field and be
    // counted in the record.
    const std::size_t record_size = kCentralHeaderSize + caches.name.size() + caches.centralExtra.size();
    std::string moved = caches_archive.substr(record, record_size);
    // Byte 42 holds the local header's offset and byte 30 the length of the extra field. That
    // length grows by 12: 4 for id and length, 8 for the offset. The sizes stay in their 32-bit
    // fields, so the ZIP64 field must hold the offset alone.
    Set32(moved, 42, kZip64Marker32);
    Set16(moved, 30, static_cast<std::uint16_t>(caches.centralExtra.size() + 12));
    Put16(moved, kZip64ExtraId);
    Put16(moved, 8);
    Put64(moved, caches_offset);
    central += moved;
    tail += central;

    const std::uint64_t end_offset = central_offset + central.size();
    Put32(tail, kZip64EndSignature);
    // The record's stated size leaves out its first 12 bytes, the signature and this size field
    // itself.
    Put64(tail, kZip64EndSize - 12);
    Put16(tail, kVersionZip64);
    Put16(tail, kVersionZip64);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, 2);
    Put64(tail, 2);
    Put64(tail, central.size());
    Put64(tail, central_offset);
    Put32(tail, kZip64LocatorSignature);
    Put32(tail, 0);
    // The locator has a fixed place right before the classic end record. It leads the reader to
    // the ZIP64 end record, which has to be noted as `end_offset` before anything is appended
    // behind the directory.
    Put64(tail, end_offset);
    Put32(tail, 1);
    Put32(tail, kEndSignature);
    Put16(tail, 0);
    Put16(tail, 0);
    Put16(tail, 2);
    Put16(tail, 2);
    Put32(tail, static_cast<std::uint32_t>(central.size()));
    // Only the directory's offset is too large for the classic end record. The member counts and
    // the directory's size fit and keep their true values.
    Put32(tail, kZip64Marker32);
    Put16(tail, 0);
    return bytes;
}

TEST(ZipLargeOffsets, MemberPastFourGibibytesIsReadAndReplaced)
{
    const std::string pocket = ZipFixture("pocket_query.zip");
    const TZeroGapBytes bytes = LargeArchive(pocket);
    TZeroGapSource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    ASSERT_EQ(archive.Members().size(), 2u);
    EXPECT_EQ(archive.Members()[0].uncompressedSize, kZeros);
    // No plain 32-bit field can hold an offset above the marker, so a larger one shows that it was
    // read from the ZIP64 extra field.
    EXPECT_GT(archive.Members()[1].localHeaderOffset, kZip64Marker32);
    TStringSink caches;
    ASSERT_EQ(archive.Inflate(1, caches), TZipError::None);
    EXPECT_TRUE(SameBytes(caches.bytes, ZipFixture("caches.gpx")));

    const std::string new_content = "<gpx>\n  <desc>(4.5) Old Mill</desc>\n</gpx>\n";
    TZipMemorySource content(new_content);
    // The zeros member is not replaced, so its head should come out with the same length, and the
    // sink can split the output at the same place as the input.
    TZeroGapSink out(bytes.head.size());
    ASSERT_EQ(RewriteArchive(archive, {{1, &content}}, out), TZipError::None);
    EXPECT_EQ(out.bytes.head, bytes.head);

    // The sink's head and tail now serve as the input. The sink gets no more writes from here on,
    // as the source reads them in place.
    TZeroGapSource written_source(out.bytes);
    TZipArchive written;
    ASSERT_EQ(written.Open(written_source), TZipError::None);
    ASSERT_EQ(written.Members().size(), 2u);
    EXPECT_TRUE(written.End().zip64);
    const TZipMember& replaced = written.Members()[1];
    EXPECT_EQ(replaced.name, "1234567.gpx");
    EXPECT_TRUE(replaced.zip64Offset);
    // Everything before the replaced member is unchanged, so it must start where the old one did,
    // still past 4 GiB.
    EXPECT_EQ(replaced.localHeaderOffset, archive.Members()[1].localHeaderOffset);
    TStringSink inflated;
    ASSERT_EQ(written.Inflate(1, inflated), TZipError::None);
    EXPECT_EQ(inflated.bytes, new_content);
}

} // namespace
