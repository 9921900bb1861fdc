/*
 * Picks the file out of the program's command line: the shell's splitting, then
 * ParseWindowCommandLine, then a full path. No file, or a name that ToWide refuses, gives nullopt.
 */
#include "app/win32/file_argument.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/common/window_command_line.h"
#include "core/platform/win32/win32_file.h"

namespace {

// The arguments as the shell splits them, with its quoting rules.
class TArguments {
public:
    explicit TArguments(const wchar_t* commandLine) : list_(CommandLineToArgvW(commandLine, &count_)) { }
    ~TArguments() { LocalFree(list_); }
    TArguments(const TArguments&) = delete;
    TArguments& operator=(const TArguments&) = delete;

    // After the program's name, in UTF-8.
    std::vector<std::string> AfterProgram() const
    {
        std::vector<std::string> arguments;
        for (int i = 1; list_ != nullptr && i < count_; ++i)
            arguments.push_back(FromWide(list_[i]));
        return arguments;
    }

private:
    // Must stay declared before list_: members are initialised in this order, and a later zero
    // would wipe the count that CommandLineToArgvW has stored.
    int count_ = 0;
    wchar_t** list_;
};

std::wstring FullPath(const std::wstring& path)
{
    // With no buffer the call returns the length including the closing null, and the second call
    // the length without it: 14, then 13 for C:\maps\a.gpx.
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty())
        return path;
    full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}

} // namespace

std::optional<std::wstring> FileArgument(const wchar_t* commandLine)
{
    if (commandLine == nullptr || *commandLine == L'\0')
        return std::nullopt;
    const TArguments arguments(commandLine);
    const TWindowCommandLine line = ParseWindowCommandLine(arguments.AfterProgram());
    std::wstring file;
    if (!line.file || !ToWide(*line.file, file))
        return std::nullopt;
    return FullPath(file);
}
