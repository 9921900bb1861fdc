#pragma once

#include "app/common/display_language.h"

// What `tavorine --help` prints, in `language`: the same lines and options in each.
const char* WindowUsage(TDisplayLanguage language);
