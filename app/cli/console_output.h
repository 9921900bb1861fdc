#pragma once

#include <windows.h>

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

// What tavorine-cli.exe prints to one of its standard handles: the program's texts are UTF-8,
// and a console shows them only as UTF-16 through WriteConsoleW (bytes written to it are read in
// the console's code page, and "Café" comes out as "CafÃ©"); a pipe or a file gets the UTF-8
// bytes as they are, the same as the Linux program writes. Text goes out at each flush, and a
// character cut between two flushes waits for its last bytes.
class TStandardOutput final : public std::streambuf {
public:
    // Takes UTF-16 text for a console; false when it could not be written.
    using TConsoleWriter = std::function<bool(std::wstring_view text)>;

    // Writes to `handle`, as a console when it is one.
    explicit TStandardOutput(HANDLE handle);
    // Writes to `console` as to a console, for a test to see what a console would be given.
    explicit TStandardOutput(TConsoleWriter console);
    ~TStandardOutput() override;
    TStandardOutput(const TStandardOutput&) = delete;
    TStandardOutput& operator=(const TStandardOutput&) = delete;

    // Whether the handle is a console, where a person watches and a line may be written over.
    bool IsConsole() const { return static_cast<bool>(console_); }

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool WriteBytes(std::string_view bytes);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    TConsoleWriter console_;
    std::string pending_;
};

// The length of the longest start of `bytes` that ends on a whole UTF-8 character: a sequence
// whose last bytes have not come yet is left for the next piece. Bytes that are no UTF-8 at
// all count as whole, so that they never hold back what follows them.
std::size_t WholeUtf8Length(std::string_view bytes);
