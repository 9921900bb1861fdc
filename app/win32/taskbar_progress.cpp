/*
 * Turns sending progress into taskbar button calls, through one shell object made at the first
 * call and released on destruction.
 */
#include "app/win32/taskbar_progress.h"

#include <shobjidl.h>

TShellTaskbarProgress::~TShellTaskbarProgress()
{
    if (taskbar_ != nullptr)
        taskbar_->Release();
}

void TShellTaskbarProgress::Show(HWND window, const TSendingProgress& progress)
{
    if (!tried_) {
        // Set before the attempt, so a failed one is never repeated.
        tried_ = true;
        void* taskbar = nullptr;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &taskbar))) {
            taskbar_ = static_cast<ITaskbarList3*>(taskbar);
            if (FAILED(taskbar_->HrInit())) {
                // Released here because the null set next hides it from the destructor.
                taskbar_->Release();
                taskbar_ = nullptr;
            }
        }
    }
    if (taskbar_ == nullptr)
        return;
    if (!progress.Sending()) {
        taskbar_->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    }
    taskbar_->SetProgressState(window, progress.failed > 0 ? TBPF_ERROR : TBPF_NORMAL);
    // With 4 of 10 sent, the bar is 40% full.
    taskbar_->SetProgressValue(window, static_cast<ULONGLONG>(progress.sent), static_cast<ULONGLONG>(progress.batches));
}
