#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <stdlib.h>

// Points the program at a local service for the test's lifetime, as a demo would with
// TAVORINE_SERVICE_URL.
class TServiceUrlOverride {
public:
    explicit TServiceUrlOverride(const std::string& url)
    {
        if (const char* old = std::getenv("TAVORINE_SERVICE_URL"))
            previous_ = old;
        ::setenv("TAVORINE_SERVICE_URL", url.c_str(), 1);
    }
    ~TServiceUrlOverride()
    {
        if (previous_)
            ::setenv("TAVORINE_SERVICE_URL", previous_->c_str(), 1);
        else
            ::unsetenv("TAVORINE_SERVICE_URL");
    }
    TServiceUrlOverride(const TServiceUrlOverride&) = delete;
    TServiceUrlOverride& operator=(const TServiceUrlOverride&) = delete;

private:
    std::optional<std::string> previous_;
};
