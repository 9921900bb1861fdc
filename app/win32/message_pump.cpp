/*
 * Keeps the thread's windows responding for a limited time by alternately emptying its message
 * queue and sleeping until new input or the deadline.
 */
#include "app/win32/message_pump.h"

void DispatchMessagesFor(std::chrono::milliseconds pause, const std::function<bool(MSG& message)>& filter)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(pause.count());
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            if (filter && filter(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        // Tested only once the queue is empty, so a pause of 0 still dispatches what is waiting.
        // Returning here also keeps the unsigned subtraction below from wrapping.
        if (now >= end)
            return;
        // MWMO_INPUTAVAILABLE: messages that arrived before the wait, and were only looked at,
        // still wake it.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
