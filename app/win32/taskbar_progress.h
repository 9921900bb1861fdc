#pragma once

#include <windows.h>

#include "core/sending_progress.h"

struct ITaskbarList3;

// The progress bar on the window's taskbar button while a run sends: how many of its batches
// are back, red once one has failed, gone when the sending is over. Behind this seam so that a
// test can see what the button was told.
class TTaskbarProgress {
public:
    virtual ~TTaskbarProgress() = default;
    virtual void Show(HWND window, const TSendingProgress& progress) = 0;
};

// The shell's taskbar (ITaskbarList3). Where the shell offers none, it shows nothing.
class TShellTaskbarProgress final : public TTaskbarProgress {
public:
    TShellTaskbarProgress() = default;
    ~TShellTaskbarProgress() override;
    TShellTaskbarProgress(const TShellTaskbarProgress&) = delete;
    TShellTaskbarProgress& operator=(const TShellTaskbarProgress&) = delete;

    void Show(HWND window, const TSendingProgress& progress) override;

private:
    // Made at the first sending, on the thread's COM apartment, which the window's thread has.
    ITaskbarList3* taskbar_ = nullptr;
    bool tried_ = false;
};
