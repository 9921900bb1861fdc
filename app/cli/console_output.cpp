#include "app/cli/console_output.h"

#include "core/utf8.h"

#include <utility>

namespace {

std::wstring Widened(std::string_view bytes, UINT codePage, DWORD flags)
{
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), length);
    return wide;
}

bool WriteToConsole(HANDLE handle, std::wstring_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

std::size_t WholeUtf8Length(std::string_view bytes)
{
    // A cut character is at most three bytes of a four-byte sequence, so only the last three
    // bytes can begin one.
    const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t at = bytes.size(); at > from; --at) {
        const auto byte = static_cast<unsigned char>(bytes[at - 1]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const std::size_t length = Utf8SequenceLength(byte);
        return at - 1 + length > bytes.size() ? at - 1 : bytes.size();
    }
    return bytes.size();
}

TStandardOutput::TStandardOutput(HANDLE handle) : handle_(handle)
{
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode))
        console_ = [handle](std::wstring_view text) { return WriteToConsole(handle, text); };
}

TStandardOutput::TStandardOutput(TConsoleWriter console) : console_(std::move(console))
{
}

TStandardOutput::~TStandardOutput()
{
    sync();
    // A last character left cut goes out as it is rather than be lost.
    if (!pending_.empty())
        WriteBytes(std::exchange(pending_, {}));
}

TStandardOutput::int_type TStandardOutput::overflow(int_type byte)
{
    if (traits_type::eq_int_type(byte, traits_type::eof()))
        return traits_type::not_eof(byte);
    pending_ += traits_type::to_char_type(byte);
    return byte;
}

std::streamsize TStandardOutput::xsputn(const char* bytes, std::streamsize count)
{
    pending_.append(bytes, static_cast<std::size_t>(count));
    return count;
}

int TStandardOutput::sync()
{
    const std::size_t whole = console_ ? WholeUtf8Length(pending_) : pending_.size();
    if (whole == 0)
        return 0;
    const bool written = WriteBytes(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return written ? 0 : -1;
}

bool TStandardOutput::WriteBytes(std::string_view bytes)
{
    if (console_) {
        std::wstring wide = Widened(bytes, CP_UTF8, MB_ERR_INVALID_CHARS);
        // Not UTF-8: bytes of the system's code page, as a GPX file may hold them.
        if (wide.empty())
            wide = Widened(bytes, CP_ACP, 0);
        return console_(wide);
    }
    // Lines end in CR LF, as every Windows program's text output does.
    std::string lines;
    for (const char byte : bytes) {
        if (byte == '\n')
            lines += '\r';
        lines += byte;
    }
    bytes = lines;
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}
