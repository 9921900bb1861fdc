#pragma once

#include <string>

// The rating service's address: TAVORINE_SERVICE_URL from the environment when set and not
// empty, otherwise the address the program was built with.
std::string ServiceAddress();
