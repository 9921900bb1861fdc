#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/win32/dialog_procedure.h"
#include "app/win32/message_boxes.h"
#include "app/win32/taskbar_progress.h"
#include "core/add_ratings.h"
#include "core/messenger.h"
#include "service/ratings_job.h"
#include "service/transports/winsock_http_cli.h"

class TWaypoints;

// The program's one working window: the GPX file path, where the rating goes, the counters
// and status line, Add Ratings and Cancel. A dialog from the program's resources, driven by
// the dialog manager for its keyboard (Tab, Enter on the focused button, Esc while sending).
// Add Ratings runs the ratings job, which reaches the window only through the operations of
// TAddRatingsWindow.
class TWin_Main final : private TAddRatingsWindow {
public:
    // Shows a report of the program's errors: the error box, unless a test stands in for it.
    using TErrorReport = std::function<void(const std::wstring& text)>;

    // Builds the window hidden, centred on the primary screen, with the stored settings
    // applied and the Information fields reset. `settings` is what the ratings job is handed.
    // Errors of the stored settings go to `errorReport`, the program's error box when empty.
    TWin_Main(HINSTANCE instance, TWaypoints& waypoints, TAddRatingsSettings settings,
        int timeoutMilliseconds = kRequestTimeoutMilliseconds, TErrorReport errorReport = {});
    ~TWin_Main() override;
    TWin_Main(const TWin_Main&) = delete;
    TWin_Main& operator=(const TWin_Main&) = delete;

    HWND Handle() const { return window_; }

    void ResetInfo() override;
    void BrowseGpx();
    // Puts a file given from outside (the command line, a drop) into the path box.
    void OpenGpx(const std::wstring& path);
    void AddRatings(const std::wstring& path);

    // The four settings kept between runs, in the user's registry.
    void LoadSettings();
    void SaveSettings();

    // Where the program's messages go: modal boxes unless a test puts a recorder here.
    void SetMessenger(TMessenger& messenger) { messenger_ = &messenger; }
    // The language of the messages, the windows' own.
    void SetDisplayLanguage(TDisplayLanguage language) { messageBoxes_->SetLanguage(language); }
    // Where the sending's progress goes: the taskbar button unless a test puts a recorder here.
    void SetTaskbarProgress(TTaskbarProgress& taskbarProgress) { taskbarProgress_ = &taskbarProgress; }
    // Runs once the window has closed and is gone: the program ends its message loop here.
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    // The window's part of the thread's message loop: its shortcuts and its dialog keyboard.
    // True when the message was handled and must not be dispatched again.
    bool TranslateMessageForWindow(MSG& message);

    // The event handlers, each doing what its control or menu command asks.
    void browseClick();
    void openClick();
    void exitClick();
    void addClick();
    void addratingsClick();
    void cancelClick();
    void timeouttimerTimer();
    void gpxpathChange();
    void homepageClick();
    void aboutClick();
    // The document events of `http`: each reply body goes to the reply file.
    bool httpDocBegin();
    void httpDocEnd();

private:
    friend INT_PTR CALLBACK DialogProcedure<TWin_Main>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);
    void AcceptDroppedFiles();
    void OnDropFiles(HDROP drop);
    void FormClose();
    void CentreOnPrimaryScreen();
    POINT RestingPlace() const;
    void CreateHints(HINSTANCE instance);
    void PaintBackground(HDC dc);
    void ReportError(const std::wstring& text);
    std::wstring PathText() const;
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    void SetLabelText(int id, const std::string& text);
    void FitLabelsToText();
    void FitLabel(int id);
    void MakeWay(int id, LONG left, bool keepRightEdge);
    void MoveFocusTo(HWND control);
    void KeepFocusOffDisabled(int leaving);

    // TAddRatingsWindow
    void SetWaypointsText(const std::string& text) override;
    void SetRatingsText(const std::string& text) override;
    void SetPcentText(const std::string& text) override;
    void SetStatusText(TStatusId status) override;
    void EnableAddRatings(bool enabled) override;
    void EnableCancel(bool enabled) override;
    void StartTimeoutTimer() override;
    void StopTimeoutTimer() override;
    std::optional<TPlacement> ChosenPlacement() const override;
    void WaitAWhile(std::chrono::milliseconds pause) override;
    void ChoosePlacement(TPlacement placement);
    void ShowMessage(const std::string& text, TMessageIcon icon) override;
    void Report(const TMessage& message) override;
    void ShowSendingProgress(const TSendingProgress& progress) override;

    // The module whose resources hold the window's texts.
    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    HWND hints_ = nullptr;
    HACCEL keys_ = nullptr;
    const UINT timeoutMilliseconds_;
    TWinsockHttpCli http;
    std::unique_ptr<TRatingsJob> job_;
    TMessenger* messenger_ = nullptr;
    std::unique_ptr<TMessageBoxMessenger> messageBoxes_;
    TShellTaskbarProgress shellTaskbarProgress_;
    TTaskbarProgress* taskbarProgress_ = &shellTaskbarProgress_;
    TErrorReport errorReport_;
    std::function<void()> onClosed_;
    // The file last chosen in the dialog, where the dialog opens next time.
    std::wstring lastChosenGpx_;
    // Closing while the names are out waits for the run to return before the window goes.
    bool closeWhenRunEnds_ = false;
    bool running_ = false;
};
