#include "core/byte_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Texts of every length up to past three groups of sixteen, with the byte at every place, once
// and twice, and not at all: the groups, the last group that overlaps them, and the short texts
// give what a plain search gives.
TEST(ByteSearchTest, FindsWhatAPlainSearchFinds)
{
    for (std::size_t size = 0; size <= 50; ++size) {
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second = first; second <= size; ++second) {
                std::string text(size, 'x');
                if (first < size)
                    text[first] = '<';
                if (second < size)
                    text[second] = '<';
                std::vector<std::size_t> expected;
                for (std::size_t at = 0; at < size; ++at) {
                    if (text[at] == '<')
                        expected.push_back(at);
                }
                std::vector<std::size_t> found;
                ForEachByte(text.data(), text.size(), '<', [&](std::size_t at) { found.push_back(at); });
                EXPECT_EQ(found, expected) << '"' << text << '"';
                EXPECT_EQ(FindByte(text.data(), text.size(), '<'), expected.empty() ? size : expected.front())
                    << '"' << text << '"';
            }
        }
    }
}

} // namespace
