#pragma once

#include <chrono>
#include <functional>

#include <windows.h>

// Turns the thread's message loop for `pause`: the windows repaint and their commands run
// meanwhile, as in the Winsock client's wait. `filter` may take a message first (a dialog's
// keyboard) and returns true for one it has handled. A WM_QUIT ends the turn early and is put
// back for the loop outside.
void DispatchMessagesFor(std::chrono::milliseconds pause, const std::function<bool(MSG& message)>& filter = {});
