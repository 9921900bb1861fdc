/*
 * Gathers the settings a ratings job needs from the environment and the file layer.
 */
#include "app/common/job_settings.h"

#include <cstdlib>

#include "core/platform/file_layer.h"

#ifndef TAVORINE_DEFAULT_SERVICE_URL
#error "TAVORINE_DEFAULT_SERVICE_URL names the rating service the program is built for"
#endif

TAddRatingsSettings JobSettingsFromEnvironment()
{
    TAddRatingsSettings settings;
    const char* fromEnvironment = std::getenv("TAVORINE_SERVICE_URL");
    // getenv gives null for an unset variable, so that test must come before the look at the first
    // character.
    settings.serviceAddress
        = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : TAVORINE_DEFAULT_SERVICE_URL;
    settings.temporaryFolder = SystemTemporaryFolder();
    return settings;
}
