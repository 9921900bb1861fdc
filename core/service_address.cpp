/*
 * Reads the environment on each call, falling back to the built-in address.
 */
#include "core/service_address.h"

#include <cstdlib>

#ifndef TAVORINE_DEFAULT_SERVICE_URL
// A definition given by the build wins.
#define TAVORINE_DEFAULT_SERVICE_URL "http://ratings.tavorine.example/api.php"
#endif

std::string ServiceAddress()
{
    const char* fromEnvironment = std::getenv("TAVORINE_SERVICE_URL");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return TAVORINE_DEFAULT_SERVICE_URL;
}
