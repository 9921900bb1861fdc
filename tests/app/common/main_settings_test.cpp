// The settings rule over a store that the test holds in memory: which values are read and
// written, in what order, how the placement is kept, and what a closed or refusing store does.
#include "app/common/main_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

// Holds both kinds of value in one map and logs the names it is asked for. A test fills `values`,
// runs the load or save rule, then looks at the same public members to see what happened.
class TFakeStore final : public TSettingsStore {
public:
    using TValue = std::variant<std::string, std::int32_t>;

    // Reports the flag and nothing more: Read and Write do not look at it, so a rule that ignored
    // a closed store would leave its names in `reads` or `writes`.
    bool IsOpen() const override { return open; }

    // The template argument picks the kind that must be stored under the name; asking for the
    // other kind gives nullopt.
    std::optional<std::string> ReadString(const char* name) override { return Read<std::string>(name); }
    std::optional<std::int32_t> ReadInteger(const char* name) override { return Read<std::int32_t>(name); }
    // The string or the number converts to TValue on the way in, so one Write does the logging and
    // the refusing for both.
    bool WriteString(const char* name, const std::string& value) override { return Write(name, value); }
    bool WriteInteger(const char* name, std::int32_t value) override { return Write(name, value); }

    bool open = true;
    // The name whose write is to fail; a test sets it before it saves.
    std::string refused;
    std::map<std::string, TValue> values;
    // Names in the order they were asked for, those without a value included.
    std::vector<std::string> reads;
    // Names in the order they were tried, a refused one included.
    std::vector<std::string> writes;

private:
    // A value of the other kind reads as absent, as the stores' own type checks have it.
    template <typename T> std::optional<T> Read(const char* name)
    {
        // Logged before the lookup, so that a read of a missing value still counts in the order
        // checked by the tests.
        reads.push_back(name);
        const auto found = values.find(name);
        // The kind is checked first because std::get throws std::bad_variant_access when the
        // variant holds the other one.
        if (found == values.end() || !std::holds_alternative<T>(found->second))
            return std::nullopt;
        return std::get<T>(found->second);
    }

    bool Write(const char* name, const TValue& value)
    {
        // Logged before the refusal, which makes the refused name the last entry when the saving
        // stops there.
        writes.push_back(name);
        // One side is a std::string, so this compares the text and not two pointers.
        if (name == refused)
            return false;
        // Reached when the write is accepted, so a refused name gets no entry in the map.
        values[name] = value;
        return true;
    }
};

// The fields are optionals compared with plain values. An unset optional equals no value, so a
// match also shows that the field was set.
void ExpectSettings(const TMainSettings& settings, const std::string& gpxpath, TPlacement placement, std::int32_t left,
    std::int32_t top)
{
    EXPECT_EQ(settings.gpxpath, gpxpath);
    EXPECT_EQ(settings.placement, placement);
    EXPECT_EQ(settings.left, left);
    EXPECT_EQ(settings.top, top);
}

TEST(MainSettingsTest, ReadsTheFourValuesInTheOrderTheyAreSaved)
{
    TFakeStore store;
    store.values
        = {{"gpxpath", std::string("C:\\caches\\Mühle.gpx")}, {"option_beginning", 1}, {"left", -20}, {"top", 300}};
    const TMainSettings settings = LoadMainSettings(store);
    EXPECT_EQ(store.reads, (std::vector<std::string>{"gpxpath", "option_beginning", "left", "top"}));
    ExpectSettings(settings, "C:\\caches\\Mühle.gpx", TPlacement::beginning, -20, 300);
}

// Each value is applied on its own: one that is missing leaves only its own part unset.
TEST(MainSettingsTest, MissingValuesStayUnset)
{
    TFakeStore store;
    // The stored 0 must come back as TPlacement::end and not as unset: zero is a choice, a missing
    // name is none.
    store.values = {{"option_beginning", 0}, {"top", 5}};
    const TMainSettings settings = LoadMainSettings(store);
    EXPECT_EQ(settings.gpxpath, std::nullopt);
    EXPECT_EQ(settings.placement, TPlacement::end);
    EXPECT_EQ(settings.left, std::nullopt);
    EXPECT_EQ(settings.top, 5);
}

struct TOptionCase {
    const char* label;
    std::int32_t stored;
    TPlacement placement;
};

class StoredOptionTest : public testing::TestWithParam<TOptionCase> { };

// Runs once for each stored number, with that number as the store's single value, so the other
// three fields play no part.
TEST_P(StoredOptionTest, AnyNumberButZeroIsTheBeginning)
{
    TFakeStore store;
    store.values = {{"option_beginning", GetParam().stored}};
    EXPECT_EQ(LoadMainSettings(store).placement, GetParam().placement);
}

// GoogleTest accepts letters, digits and underscores in these names, which is why a label reads
// all_bits_set.
INSTANTIATE_TEST_SUITE_P(Numbers, StoredOptionTest,
    testing::Values(TOptionCase{"one", 1, TPlacement::beginning}, TOptionCase{"two", 2, TPlacement::beginning},
        TOptionCase{"all_bits_set", -1, TPlacement::beginning}, TOptionCase{"zero", 0, TPlacement::end}),
    [](const testing::TestParamInfo<TOptionCase>& info) { return std::string(info.param.label); });

TEST(MainSettingsTest, WritesAllFourInOrderWithTheBeginningAsOne)
{
    TFakeStore store;
    // The empty path is saved like another path; it does not cut the saving short.
    SaveMainSettings(store, {"", TPlacement::beginning, 10, 20});
    EXPECT_EQ(store.writes, (std::vector<std::string>{"gpxpath", "option_beginning", "left", "top"}));
    // operator[] would create an empty string for a missing name, so it is the list of writes
    // above that shows the path was really written.
    EXPECT_EQ(store.values["gpxpath"], TFakeStore::TValue(std::string()));
    EXPECT_EQ(store.values["option_beginning"], TFakeStore::TValue(1));
    EXPECT_EQ(store.values["left"], TFakeStore::TValue(10));
    EXPECT_EQ(store.values["top"], TFakeStore::TValue(20));
}

// No option chosen, or the end: either is stored as not the beginning.
TEST(MainSettingsTest, EveryOtherPlacementIsStoredAsZero)
{
    for (const std::optional<TPlacement> placement :
        {std::optional<TPlacement>(TPlacement::end), std::optional<TPlacement>()}) {
        // A new store for each placement, so that the 0 of the first pass cannot stand in for the
        // second.
        TFakeStore store;
        SaveMainSettings(store, {"a.gpx", placement, 0, 0});
        EXPECT_EQ(store.values["option_beginning"], TFakeStore::TValue(0));
    }
}

TEST(MainSettingsTest, WhatIsSavedLoadsTheSame)
{
    TFakeStore store;
    // A negative left and the largest 32-bit top show that neither sign nor range is lost between
    // saving and loading.
    SaveMainSettings(store, {"/home/ana/caches/Pocket Query.gpx", TPlacement::beginning, -1920, 2147483647});
    ExpectSettings(
        LoadMainSettings(store), "/home/ana/caches/Pocket Query.gpx", TPlacement::beginning, -1920, 2147483647);
}

TEST(MainSettingsTest, StoreThatIsNotOpenIsNeitherReadNorWritten)
{
    TFakeStore store;
    store.open = false;
    // A value is there to be found, so an unset path afterwards comes from the closed store and
    // not from an empty one.
    store.values = {{"gpxpath", std::string("a.gpx")}};
    const TMainSettings settings = LoadMainSettings(store);
    EXPECT_EQ(settings.gpxpath, std::nullopt);
    EXPECT_TRUE(store.reads.empty());
    SaveMainSettings(store, {"b.gpx", TPlacement::beginning, 1, 2});
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(store.values["gpxpath"], TFakeStore::TValue(std::string("a.gpx")));
}

// `attempted` ends with the refused name itself: for "left" it holds three names, and "top" is
// missing.
struct TRefusalCase {
    const char* refused;
    std::vector<std::string> attempted;
};

class RefusedWriteTest : public testing::TestWithParam<TRefusalCase> { };

// After a refused write the store is in trouble: nothing after it is tried.
TEST_P(RefusedWriteTest, StopsAtTheRefusedValue)
{
    TFakeStore store;
    store.refused = GetParam().refused;
    SaveMainSettings(store, {"a.gpx", TPlacement::end, 1, 2});
    EXPECT_EQ(store.writes, GetParam().attempted);
    // count leaves the map as it is, where operator[] would add the very entry whose absence is
    // checked.
    EXPECT_EQ(store.values.count(GetParam().refused), 0U);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedWriteTest,
    testing::Values(TRefusalCase{"gpxpath", {"gpxpath"}},
        TRefusalCase{"option_beginning", {"gpxpath", "option_beginning"}},
        TRefusalCase{"left", {"gpxpath", "option_beginning", "left"}},
        TRefusalCase{"top", {"gpxpath", "option_beginning", "left", "top"}}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.refused); });

} // namespace
