/*
 * Sleeps on the calling thread and never asks to end the wait.
 */
#include "core/platform/file_layer.h"

#include <thread>

bool SleepThrough(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
    return true;
}
