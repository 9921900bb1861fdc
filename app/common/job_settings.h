#pragma once

#include "core/add_ratings.h"

// What a front end hands the ratings job, read once from the process's environment in its
// main: the rating service's address (TAVORINE_SERVICE_URL when set and not empty, otherwise
// the address the program was built with) and the system's temporary folder.
TAddRatingsSettings JobSettingsFromEnvironment();
