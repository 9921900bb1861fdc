#pragma once

#include <string>
#include <string_view>

// The name under which a reply body is stored in the current folder: the last segment of the
// request address's path, or "document.htm" when there is none. A "text/html" reply turns a
// missing or ".exe" extension into ".htm". Since a new location named by the network can
// choose this segment, only a plain file name is accepted; anything else gives "document.htm".
std::string DocumentName(std::string_view url, std::string_view contentType);

// A name that stays inside the folder it is opened in: not empty, not "." or "..", and free of
// "/", "\", NUL and control characters.
bool IsPlainFileName(std::string_view name);
