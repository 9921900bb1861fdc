// The settings key of the Windows window, against the registry itself: each test works in a key
// of its own below HKEY_CURRENT_USER\Software\Brackenfell\TavorineTest, never the program's own,
// writes the stored values raw, as another program or an older version might have left them,
// and removes its key at the end.
#include "app/win32/registry_key.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Parent of kTestRoot, named on its own because TearDown may remove it only when the test brought
// it into being.
constexpr wchar_t kMakersKey[] = L"Software\\Brackenfell";
constexpr wchar_t kTestRoot[] = L"Software\\Brackenfell\\TavorineTest";

using TBytes = std::vector<BYTE>;

// Tells whether a key below HKEY_CURRENT_USER can be opened for reading. A failure of whatever
// kind counts as absence, so a key that exists but denies reading also gives false.
bool KeyExistsAt(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The bytes of `text` in UTF-16, without a terminating zero unless `text` holds one.
TBytes Utf16(const std::wstring& text)
{
    // The registry counts a value's size in bytes, and wchar_t is two bytes on Windows: L"abc"
    // becomes 6 bytes.
    TBytes bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// Adds the zero to the string itself, so that Utf16 copies it like any other character: L""
// becomes 2 bytes and L"7" becomes 4, the size of a dword.
TBytes Terminated(const std::wstring& text)
{
    return Utf16(text + L'\0');
}

// The value's bytes in memory order, which is little-endian on Windows: 1 becomes 01 00 00 00.
TBytes Dword(std::uint32_t value)
{
    TBytes bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

TBytes Qword(std::uint64_t value)
{
    TBytes bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Cuts each character down to one char, so text outside ASCII comes out garbled. That is enough
// for the trace messages and case labels it is used for; the comparisons work on the wide text.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// What a test's key holds: opened and closed around each raw access.
class TRawKey {
public:
    explicit TRawKey(const std::wstring& path)
    {
        // Opens the key or creates it along with missing parents, so a test can store values
        // before any TRegistryKey exists. Full access also covers changing the key's permissions,
        // which RegSetKeySecurity needs later.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                nullptr, &key_, nullptr)
            != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~TRawKey()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    TRawKey(const TRawKey&) = delete;
    TRawKey& operator=(const TRawKey&) = delete;

    HKEY Get() const { return key_; }

    // Stores the bytes under the given type as they are, even when the two do not fit each other,
    // such as a dword of two or eight bytes. A failed ASSERT_EQ returns from Set only: the test is
    // marked as failed, but its body runs on.
    void Set(const wchar_t* name, DWORD type, const TBytes& data)
    {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, data.empty() ? nullptr : data.data(), DWORD(data.size())),
            ERROR_SUCCESS);
    }

    // The stored type and bytes of `name`; false when it is absent.
    bool Get(const wchar_t* name, DWORD& type, TBytes& data) const
    {
        // The first query passes no buffer and only learns the size; the second fetches the bytes.
        DWORD size = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        // The extra byte keeps data() from being null for a value of size 0, since a null buffer
        // would turn the second query into another question about the size. The call is still told
        // the true size, and the resize after it drops the spare byte.
        data.resize(size + 1);
        if (RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            return false;
        data.resize(size);
        return true;
    }

private:
    HKEY key_ = nullptr;
};

class RegistryKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Suite and test name together give each test a key of its own. Parameterized names
        // contain slashes: Values/RegistryKeyStoredTest and ReadsTheValueByItsTypeAndSize/0 become
        // Values_RegistryKeyStoredTest.ReadsTheValueByItsTypeAndSize_0.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        name += '.';
        name += testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        path_ = std::wstring(kTestRoot) + L'\\' + std::wstring(name.begin(), name.end());
        // Has to be asked before the test creates anything, because creating path_ creates this
        // parent too and the answer would then be yes every time.
        makersKeyWasThere_ = KeyExistsAt(kMakersKey);
        // A key left over from an interrupted run would hand its values to this one.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }

    void TearDown() override
    {
        // RegDeleteTreeW takes the key with whatever is below it. The RegDeleteKeyW calls that
        // follow refuse a key that still has subkeys, so the order must run from the innermost key
        // outwards, and the keys of other tests or of the program keep their parents in place.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        // The keys above it go when the test made them and nothing else is in them.
        RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);
        // A maker's key that was there before the test stays, even if it is empty.
        if (!makersKeyWasThere_)
            RegDeleteKeyW(HKEY_CURRENT_USER, kMakersKey);
    }

    bool KeyExists() const { return KeyExistsAt(path_); }

    // Collects each reported text in reports_, in the order of the calls. The function holds a
    // pointer to the fixture, which outlives the TRegistryKey objects local to a test body.
    TRegistryKey::TReport Recorder()
    {
        return [this](const std::wstring& text) { reports_.push_back(text); };
    }

    std::wstring path_;
    bool makersKeyWasThere_ = false;
    std::vector<std::wstring> reports_;
};

TEST(RegistryKeyPath, IsTheMainKeyOfTavorineBelowBrackenfell)
{
    // The path is spelled out here because the other tests work below kTestRoot and would not
    // notice a change to it, while settings already stored under the old path would no longer be
    // found.
    EXPECT_EQ(std::wstring(kSettingsKeyPath), L"Software\\Brackenfell\\Tavorine\\main");
}

struct TFaultTextCase {
    TRegistryFault fault;
    const wchar_t* name;
    const wchar_t* text;
};

// GoogleTest prints a failing parameter through this operator. It is found by the type's
// namespace, so it has to stay in the same one as the struct.
std::ostream& operator<<(std::ostream& out, const TFaultTextCase& c)
{
    return out << Narrow(c.text);
}

class RegistryFaultText : public testing::TestWithParam<TFaultTextCase> { };

TEST_P(RegistryFaultText, NamesTheValue)
{
    EXPECT_EQ(FaultText(GetParam().fault, GetParam().name), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Faults, RegistryFaultText,
    testing::Values(TFaultTextCase{TRegistryFault::InvalidDataType, L"gpxpath", L"Invalid data type for 'gpxpath'"},
        TFaultTextCase{TRegistryFault::FailedToGetData, L"left", L"Failed to get data for 'left'"},
        TFaultTextCase{
            TRegistryFault::FailedToSetData, L"option_beginning", L"Failed to set data for 'option_beginning'"}));

TEST_F(RegistryKeyTest, CreatesAMissingKeyWithItsParentsEvenToReadOnly)
{
    // Without this check, a key left in place would let the test pass though nothing had been
    // created.
    ASSERT_FALSE(KeyExists());
    TRegistryKey key(path_, Recorder());
    EXPECT_TRUE(key.IsOpen());
    EXPECT_TRUE(KeyExists());
    EXPECT_EQ(key.ReadString(L"gpxpath"), std::nullopt);
}

TEST_F(RegistryKeyTest, MissingValuesReadAsAbsentWithoutAReport)
{
    TRawKey raw(path_);
    // An unrelated value makes sure that the key exists and is not empty, so the reads below miss
    // by name and not for want of a key.
    raw.Set(L"other", REG_SZ, Terminated(L"x"));
    TRegistryKey key(path_, Recorder());
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.ReadString(L"gpxpath"), std::nullopt);
    EXPECT_EQ(key.ReadInteger(L"left"), std::nullopt);
    EXPECT_EQ(key.ReadBool(L"option_beginning"), std::nullopt);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryKeyTest, TextRoundTripsAsRegSzWithItsTerminatingZero)
{
    // Empty text, a path with a space, characters from several scripts, and a percent-sign name
    // that must come back unexpanded.
    const std::vector<std::wstring> texts = {L"", L"C:\\caches\\pocket query.gpx",
        L"C:\\G\u00e9ocaches\\\u0442\u0435\u0441\u0442\\\u6771\u4eac.gpx", L"%TEMP%\\never used.gpx"};
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(Narrow(text));
        {
            // The writer is closed before the raw look, and a new TRegistryKey does the reading,
            // so the text must have passed through the registry and cannot come from something the
            // writing object kept.
            TRegistryKey key(path_, Recorder());
            ASSERT_TRUE(key.WriteString(L"gpxpath", text));
        }
        TRawKey raw(path_);
        DWORD type = REG_NONE;
        TBytes data;
        ASSERT_TRUE(raw.Get(L"gpxpath", type, data));
        EXPECT_EQ(type, DWORD(REG_SZ));
        // Compares the whole of the bytes, so a missing terminating zero or a second one fails,
        // which a comparison of the text alone could miss.
        EXPECT_EQ(data, Terminated(text));
        TRegistryKey key(path_, Recorder());
        EXPECT_EQ(key.ReadString(L"gpxpath"), text);
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryKeyTest, NumbersRoundTripAsFourByteDwords)
{
    // Covers both ends of the 32-bit range and negative numbers, which a dword, being unsigned,
    // holds only as a bit pattern.
    for (const std::int32_t number : {0, 1, -1, -32000, 1920, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(number);
        {
            TRegistryKey key(path_, Recorder());
            ASSERT_TRUE(key.WriteInteger(L"left", number));
        }
        TRawKey raw(path_);
        DWORD type = REG_NONE;
        TBytes data;
        ASSERT_TRUE(raw.Get(L"left", type, data));
        EXPECT_EQ(type, DWORD(REG_DWORD));
        // The cast wraps modulo 2 to the 32nd: -1 is expected as 0xFFFFFFFF and -32000 as
        // 0xFFFF8300.
        EXPECT_EQ(data, Dword(static_cast<std::uint32_t>(number)));
        TRegistryKey key(path_, Recorder());
        EXPECT_EQ(key.ReadInteger(L"left"), number);
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryKeyTest, TrueAndFalseRoundTripAsDwordOneAndZero)
{
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        {
            TRegistryKey key(path_, Recorder());
            ASSERT_TRUE(key.WriteBool(L"option_beginning", value));
        }
        TRawKey raw(path_);
        DWORD type = REG_NONE;
        TBytes data;
        ASSERT_TRUE(raw.Get(L"option_beginning", type, data));
        EXPECT_EQ(type, DWORD(REG_DWORD));
        // Pins the stored form to exactly 1 or 0, although ReadBool takes other non-zero numbers
        // for true as well.
        EXPECT_EQ(data, Dword(value ? 1 : 0));
        TRegistryKey key(path_, Recorder());
        EXPECT_EQ(key.ReadBool(L"option_beginning"), value);
    }
    EXPECT_TRUE(reports_.empty());
}

// A stored value, as raw as the registry takes it, and what each read makes of it.
struct TStoredCase {
    const char* label;
    DWORD type;
    TBytes data;
    std::optional<std::wstring> text; // when the text read has no fault
    // In each case exactly one of text and textFault is set, and likewise one of number and
    // numberFault: a value that is present is either read or reported.
    std::optional<TRegistryFault> textFault;
    std::optional<std::int32_t> number; // when the number read has no fault
    std::optional<TRegistryFault> numberFault;
};

std::ostream& operator<<(std::ostream& out, const TStoredCase& c)
{
    return out << c.label;
}

// Takes SetUp, TearDown and the recorder from RegistryKeyTest and adds the parameter, so each
// stored case runs in a fresh key.
class RegistryKeyStoredTest : public RegistryKeyTest, public testing::WithParamInterface<TStoredCase> { };

TEST_P(RegistryKeyStoredTest, ReadsTheValueByItsTypeAndSize)
{
    const TStoredCase& stored = GetParam();
    {
        TRawKey raw(path_);
        raw.Set(L"value", stored.type, stored.data);
    }
    TRegistryKey key(path_, Recorder());
    ASSERT_TRUE(key.IsOpen());

    // The text read comes first and its reports are compared on their own: none when it succeeds,
    // exactly one when it has a fault.
    EXPECT_EQ(key.ReadString(L"value"), stored.text);
    std::vector<std::wstring> expected;
    if (stored.textFault)
        expected.push_back(FaultText(*stored.textFault, L"value"));
    EXPECT_EQ(reports_, expected);

    // Cleared so that a report from the text read cannot stand in for one that the number reads
    // owe.
    reports_.clear();
    expected.clear();
    EXPECT_EQ(key.ReadInteger(L"value"), stored.number);
    const std::optional<bool> truth = key.ReadBool(L"value");
    // Any number but zero is true, so the stored 2 and -1 both read as true. Where the number
    // cannot be read, neither can the truth value.
    if (stored.number)
        EXPECT_EQ(truth, *stored.number != 0);
    else
        EXPECT_EQ(truth, std::nullopt);
    if (stored.numberFault) {
        // Once for the number, once for the true/false value.
        expected.push_back(FaultText(*stored.numberFault, L"value"));
        expected.push_back(FaultText(*stored.numberFault, L"value"));
    }
    EXPECT_EQ(reports_, expected);
}

constexpr auto kInvalid = TRegistryFault::InvalidDataType;
constexpr auto kGetFailed = TRegistryFault::FailedToGetData;

// Gives an odd size: L"abc" becomes 7 bytes, three characters and half of a fourth, and the
// expected text is still abc.
TBytes WithStrayByte(const std::wstring& text)
{
    TBytes bytes = Utf16(text);
    bytes.push_back('x');
    return bytes;
}

// After label, type and bytes come text, its fault, number and its fault. For the number, a type
// other than dword is invalid while its size is at most four and a failure to get the data above
// that: four binary bytes against five, or 123 with its zero (4 characters) against 1234 (5). A
// dword of eight bytes fails the same way, while a shorter one is filled up with zeros: 34 12
// reads as 0x1234.
INSTANTIATE_TEST_SUITE_P(Values, RegistryKeyStoredTest,
    testing::Values(
        // Text.
        TStoredCase{"path", REG_SZ, Terminated(L"C:\\caches.gpx"), L"C:\\caches.gpx", {}, {}, kGetFailed},
        TStoredCase{"empty text", REG_SZ, Terminated(L""), L"", {}, {}, kInvalid},
        TStoredCase{
            "text with a zero inside", REG_SZ, Terminated(std::wstring(L"abc\0def", 7)), L"abc", {}, {}, kGetFailed},
        TStoredCase{"text without its terminating zero", REG_SZ, Utf16(L"abc"), L"abc", {}, {}, kInvalid},
        TStoredCase{"text of an odd size", REG_SZ, WithStrayByte(L"abc"), L"abc", {}, {}, kInvalid},
        TStoredCase{"one stray byte", REG_SZ, TBytes{'x'}, L"", {}, {}, kInvalid},
        TStoredCase{"expandable text stays unexpanded", REG_EXPAND_SZ, Terminated(L"%USERPROFILE%\\caches.gpx"),
            L"%USERPROFILE%\\caches.gpx", {}, {}, kGetFailed},
        TStoredCase{"text stored as binary", REG_BINARY, Terminated(L"C:\\caches.gpx"), {}, kInvalid, {}, kGetFailed},
        TStoredCase{
            "list of texts", REG_MULTI_SZ, Terminated(std::wstring(L"a\0b\0", 4)), {}, kInvalid, {}, kGetFailed},
        // A text is as long as its characters, as the program counts them, not its UTF-16
        // bytes: up to three and the zero are a number's size.
        TStoredCase{"short number as text", REG_SZ, Terminated(L"7"), L"7", {}, {}, kInvalid},
        TStoredCase{"three digits as text", REG_SZ, Terminated(L"123"), L"123", {}, {}, kInvalid},
        TStoredCase{"three letters as expandable text", REG_EXPAND_SZ, Terminated(L"abc"), L"abc", {}, {}, kInvalid},
        TStoredCase{
            "short list of texts", REG_MULTI_SZ, Terminated(std::wstring(L"a\0", 2)), {}, kInvalid, {}, kInvalid},
        TStoredCase{"four digits as text", REG_SZ, Terminated(L"1234"), L"1234", {}, {}, kGetFailed},
        // Numbers.
        TStoredCase{"one", REG_DWORD, Dword(1), {}, kInvalid, 1, {}},
        TStoredCase{"zero", REG_DWORD, Dword(0), {}, kInvalid, 0, {}},
        TStoredCase{"two", REG_DWORD, Dword(2), {}, kInvalid, 2, {}},
        TStoredCase{"all bits set", REG_DWORD, Dword(0xFFFFFFFFu), {}, kInvalid, -1, {}},
        TStoredCase{"negative", REG_DWORD, Dword(static_cast<std::uint32_t>(-250)), {}, kInvalid, -250, {}},
        TStoredCase{"most negative", REG_DWORD, Dword(0x80000000u), {}, kInvalid, INT_MIN, {}},
        TStoredCase{"two-byte dword", REG_DWORD, TBytes{0x34, 0x12}, {}, kInvalid, 0x1234, {}},
        TStoredCase{"big-endian dword", REG_DWORD_BIG_ENDIAN, Dword(1), {}, kInvalid, {}, kInvalid},
        TStoredCase{"four binary bytes", REG_BINARY, Dword(1), {}, kInvalid, {}, kInvalid},
        TStoredCase{"five binary bytes", REG_BINARY, TBytes{1, 0, 0, 0, 0}, {}, kInvalid, {}, kGetFailed},
        TStoredCase{"64-bit number", REG_QWORD, Qword(1), {}, kInvalid, {}, kGetFailed},
        TStoredCase{"dword of eight bytes", REG_DWORD, Qword(1), {}, kInvalid, {}, kGetFailed},
        // Values of size 0: empty text whatever their type; a number only as a dword.
        TStoredCase{"empty dword", REG_DWORD, TBytes{}, L"", {}, 0, {}},
        TStoredCase{"empty REG_SZ", REG_SZ, TBytes{}, L"", {}, {}, kInvalid},
        TStoredCase{"empty binary", REG_BINARY, TBytes{}, L"", {}, {}, kInvalid},
        TStoredCase{"empty REG_NONE", REG_NONE, TBytes{}, L"", {}, {}, kInvalid}));

// A key that the user may read but not write counts as not open: nothing is read from it.
TEST_F(RegistryKeyTest, KeyThatCannotBeWrittenIsNotOpen)
{
    {
        // Stores a readable value first, so that the absent result further down comes from the key
        // not being open and not from an empty key.
        TRawKey raw(path_);
        raw.Set(L"gpxpath", REG_SZ, Terminated(L"C:\\caches.gpx"));
        // Allocated by the conversion call and released with LocalFree. In the descriptor text the
        // denial of 0x0002, the right to set values, stands before the grant of full access,
        // because entries are checked in order. Deleting stays allowed, so TearDown can still
        // remove the key.
        PSECURITY_DESCRIPTOR readOnly = nullptr;
        // Everyone may do anything with the key but set its values.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(D;;0x0002;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &readOnly, nullptr));
        // The status is kept and tested only after LocalFree, since a failing ASSERT_EQ leaves the
        // test at once and would skip the release.
        const LSTATUS status = RegSetKeySecurity(raw.Get(), DACL_SECURITY_INFORMATION, readOnly);
        LocalFree(readOnly);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }
    // Asks for just the right that was denied. If it is granted all the same, the key is still
    // writable and the expectations below would fail without telling anything about TRegistryKey,
    // so the test is skipped.
    HKEY writable = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &writable) == ERROR_SUCCESS) {
        RegCloseKey(writable);
        GTEST_SKIP() << "this registry does not enforce the permissions of a key";
    }

    TRegistryKey key(path_, Recorder());
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.ReadString(L"gpxpath"), std::nullopt);
    // Reading from a key that is not open gives an absent value silently; the recorder hears
    // nothing.
    EXPECT_TRUE(reports_.empty());
}

// Another program removes the key while the program holds it: the write is refused and said so.
TEST_F(RegistryKeyTest, RefusedWriteIsReportedWithTheValuesName)
{
    TRegistryKey key(path_, Recorder());
    ASSERT_TRUE(key.IsOpen());
    // Deletes the key while TRegistryKey still holds its handle. Windows then refuses further work
    // through that handle, which makes the three writes below fail.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str()), ERROR_SUCCESS);

    EXPECT_FALSE(key.WriteString(L"gpxpath", L"C:\\caches.gpx"));
    EXPECT_FALSE(key.WriteBool(L"option_beginning", true));
    EXPECT_FALSE(key.WriteInteger(L"left", 10));
    // One report for each refused write, in the order of the calls. The true/false value is
    // reported with the same text as the others.
    EXPECT_EQ(reports_,
        (std::vector<std::wstring>{L"Failed to set data for 'gpxpath'", L"Failed to set data for 'option_beginning'",
            L"Failed to set data for 'left'"}));
    // The refused writes must not bring the key back.
    EXPECT_FALSE(KeyExists());
}

} // namespace
