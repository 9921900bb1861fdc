#pragma once

#include <windows.h>

#include <exception>

#include "app/win32/message_boxes.h"

// The dialog procedure of a window object of class T. The object's address, handed to
// CreateDialogParam, rides in the dialog's user data from WM_INITDIALOG on; the object learns
// its window (`window_`) there and forgets it once the window is gone; every message goes to
// its OnMessage. An error must not unwind through the system's code that called the procedure:
// it is shown in the program's error box, and the window goes on.
template <typename T> INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<T*>(lParam)->window_ = window;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    INT_PTR result = FALSE;
    try {
        result = self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowErrorReport(window, WideProgramText(error.what()));
        result = TRUE;
    }
    if (message == WM_NCDESTROY)
        self->window_ = nullptr;
    return result;
}
