#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/gpx_layout.h"

namespace {

using TKind = TGpxLayout::TEntry::TKind;

// Everything the scan notes comes back in order: names whole up to the longest that a lookup
// can find and none beyond it, places far apart in a file of many gigabytes, the line-end
// flags where they were noted, and the declared encoding from the name on which it was known.
TEST(GpxLayout, GivesBackWhatTheScanNoted)
{
    constexpr unsigned long long kFar = 5ull << 30;
    TGpxLayout layout;
    layout.AddName("GC1");
    layout.AddEditablePiece(10, 40, false);
    layout.NoteBareLineFeed();
    layout.SetDeclaredEncoding(TTextEncoding::Ascii);
    layout.AddName(std::string(20, 'n'));
    layout.AddEditablePiece(kFar, 20000, true);
    layout.AddName(std::string(21, 'l'));
    layout.AddName("");
    layout.AddEditablePiece(kFar + 20000, 1, false);
    layout.NoteBareLineFeed();

    TGpxLayout::TCursor cursor(layout);
    TGpxLayout::TEntry entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Name);
    EXPECT_EQ(entry.name, std::string_view("GC1"));
    EXPECT_EQ(entry.encoding, TTextEncoding::Utf8);
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Piece);
    EXPECT_EQ(entry.offset, 10u);
    EXPECT_EQ(entry.length, 40u);
    EXPECT_FALSE(entry.bareBefore || entry.bareInPiece);
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Name);
    EXPECT_EQ(entry.name, std::string(20, 'n'));
    EXPECT_EQ(entry.encoding, TTextEncoding::Ascii);
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Piece);
    EXPECT_EQ(entry.offset, kFar);
    EXPECT_EQ(entry.length, 20000u);
    EXPECT_TRUE(entry.bareBefore);
    EXPECT_TRUE(entry.bareInPiece);
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Name);
    EXPECT_FALSE(entry.name.has_value());
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Name);
    EXPECT_EQ(entry.name, std::string_view());
    entry = cursor.Next();
    ASSERT_EQ(entry.kind, TKind::Piece);
    EXPECT_EQ(entry.offset, kFar + 20000);
    EXPECT_FALSE(entry.bareBefore || entry.bareInPiece);
    EXPECT_EQ(cursor.Next().kind, TKind::End);
    EXPECT_TRUE(layout.tailHasBareLineFeed());
    // A cache's worth of entries stays within a few bytes each.
    EXPECT_LE(layout.bytes(), 4u + 4u + 21u + 1u + 1u + 1u + 1u + 6u + 2u + 2u);
}

TEST(GpxLayout, FitsOnlyTheFinishedVersionOfItsFile)
{
    TFileIdentity file;
    file.device = 1;
    file.inode = 2;
    file.size = 300;
    file.modified_seconds = 4;
    TGpxLayout layout;
    layout.AddName("GC1");
    EXPECT_FALSE(layout.Fits(file));
    layout.Finish(file);
    EXPECT_TRUE(layout.Fits(file));
    TFileIdentity written = file;
    written.modified_nanoseconds = 1;
    EXPECT_FALSE(layout.Fits(written));
    layout.Abandon();
    layout.Finish(file);
    EXPECT_FALSE(layout.Fits(file));
    layout.Clear();
    layout.Finish(file);
    EXPECT_TRUE(layout.Fits(file));
}

} // namespace
