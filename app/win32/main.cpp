#include "app/win32/main.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/common/message_text.h"
#include "app/win32/about.h"
#include "app/win32/main_resource.h"
#include "app/win32/resource_text.h"
#include "app/win32/message_pump.h"
#include "app/win32/message_boxes.h"
#include "app/win32/pixel_layout.h"
#include "app/win32/program_windows.h"
#include "app/win32/window_position.h"
#include "app/win32/window_text.h"
#include "core/platform/win32/win32_file.h"

#ifndef TAVORINE_HOME_PAGE
#define TAVORINE_HOME_PAGE "http://www.tavorine.example/"
#endif

namespace {

constexpr UINT_PTR kTimeoutTimerId = 1;
constexpr wchar_t kHomePage[] = L"" TAVORINE_HOME_PAGE;

// The white band at the foot of the window that holds Add Ratings and Cancel, in the dialog
// units of the window's resource: from just above the buttons to the bottom edge.
constexpr RECT kButtonBandUnits{0, 104, 303, 129};

struct THint {
    int control;
    UINT text;
};
constexpr THint kHints[] = {
    {IDC_GPXPATH, IDS_HINT_GPXPATH},
    {IDC_BROWSE, IDS_HINT_BROWSE},
    {IDC_ADD, IDS_HINT_ADD},
    {IDC_CANCEL, IDS_HINT_CANCEL},
};

// Where a control stands and how large it is, in the window's client coordinates.
RECT PlaceOf(HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

} // namespace

TWin_Main::TWin_Main(HINSTANCE instance, TWaypoints& waypoints, TAddRatingsSettings settings, int timeoutMilliseconds,
    TErrorReport errorReport)
    : instance_(instance),
      timeoutMilliseconds_(static_cast<UINT>(timeoutMilliseconds)),
      errorReport_(std::move(errorReport))
{
    CreateDialogParamW(
        instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, &DialogProcedure<TWin_Main>, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr)
        throw std::runtime_error("The main window could not be created.");
    messageBoxes_ = std::make_unique<TMessageBoxMessenger>(window_);
    messenger_ = messageBoxes_.get();
    keys_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAINKEYS));
    if (HICON icon = LoadIconW(instance, L"MAINICON")) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    ChoosePlacement(kDefaultPlacement);
    FitLabelsToText();
    CreateHints(instance);
    AcceptDroppedFiles();

    TAddRatingsWindow& window = *this;
    job_ = std::make_unique<TRatingsJob>(waypoints, window, http, std::move(settings));
    http.OnDocBegin = [this] { return httpDocBegin(); };
    http.OnDocEnd = [this] { httpDocEnd(); };
    // While the names are out the client turns the message loop: the window's keyboard and
    // shortcuts go on working there as they do in the program's own loop.
    http.MessageFilter = [this](MSG& message) { return TranslateMessageForWindow(message); };

    SetWindowTextW(window_, L"Tavorine");
    CentreOnPrimaryScreen();
    LoadSettings();
    ResetInfo();
}

TWin_Main::~TWin_Main()
{
    onClosed_ = nullptr;
    if (window_ != nullptr)
        DestroyWindow(window_);
}

INT_PTR TWin_Main::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // The dialog manager puts the focus on the first control that takes it: the path box.
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_TIMER:
        if (wParam != kTimeoutTimerId)
            return FALSE;
        timeouttimerTimer();
        return TRUE;
    case WM_CLOSE: FormClose(); return TRUE;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return TRUE;
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_PRINTCLIENT: PaintBackground(reinterpret_cast<HDC>(wParam)); return TRUE;
    case WM_CTLCOLORBTN:
        // The buttons stand on the white band.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_NCDESTROY: {
        KillTimer(window_, kTimeoutTimerId);
        window_ = nullptr;
        if (std::function<void()> onClosed = std::move(onClosed_))
            onClosed();
        return FALSE;
    }
    default: return FALSE;
    }
}

void TWin_Main::OnCommand(int id, int notification)
{
    switch (id) {
    case IDC_BROWSE: browseClick(); break;
    case IDC_ADD: addClick(); break;
    case IDC_CANCEL: cancelClick(); break;
    case IDC_GPXPATH:
        if (notification == EN_CHANGE)
            gpxpathChange();
        break;
    case IDM_OPEN: openClick(); break;
    case IDM_EXIT: exitClick(); break;
    case IDM_ADDRATINGS: addratingsClick(); break;
    case IDM_HOMEPAGE: homepageClick(); break;
    case IDM_ABOUT: aboutClick(); break;
    // Esc: the same as Cancel while the names are out, and nothing otherwise.
    case IDCANCEL:
        if (job_->IsSending())
            cancelClick();
        break;
    default: break;
    }
}

bool TWin_Main::TranslateMessageForWindow(MSG& message)
{
    if (window_ == nullptr)
        return false;
    if (keys_ != nullptr && IsWindowEnabled(window_) && TranslateAcceleratorW(window_, keys_, &message))
        return true;
    return IsDialogMessageW(window_, &message) != FALSE;
}

void TWin_Main::CentreOnPrimaryScreen()
{
    RECT frame{};
    GetWindowRect(window_, &frame);
    const POINT place = CentredOnPrimaryScreen({frame.right - frame.left, frame.bottom - frame.top});
    SetWindowPos(window_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin_Main::CreateHints(HINSTANCE instance)
{
    hints_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    if (hints_ == nullptr)
        return;
    // A hint belongs to its control whether or not the control can be used. The pointer's
    // messages go to an enabled control, and to the window beneath a disabled one: each hint is
    // a tool twice, once as the control and once as the control's place in the window, so that
    // Cancel explains itself while idle and Add Ratings while the names are out.
    for (const THint& hint : kHints) {
        const HWND control = Control(hint.control);
        TTTOOLINFOW tool{};
        // The size that every version of the common controls takes.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        // The tip keeps a copy of the text.
        std::wstring text = ResourceText(instance, hint.text);
        tool.lpszText = text.data();
        SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));

        tool.uFlags = TTF_SUBCLASS;
        tool.uId = static_cast<UINT_PTR>(hint.control);
        tool.rect = PlaceOf(control);
        SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The face of a dialog, and at its foot the white band of the buttons under a black rule.
void TWin_Main::PaintBackground(HDC dc)
{
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

    RECT band = kButtonBandUnits;
    MapDialogRect(window_, &band);
    band.left = client.left;
    band.right = client.right;
    band.bottom = client.bottom;
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    // One pixel at 96 DPI, more on denser displays.
    RECT unit{0, 0, 0, 8};
    MapDialogRect(window_, &unit);
    const int thickness = std::max(1, static_cast<int>(unit.bottom / 13));
    const RECT rule{client.left, band.top - thickness, client.right, band.top};
    FillRect(dc, &rule, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void TWin_Main::ReportError(const std::wstring& text)
{
    if (errorReport_)
        errorReport_(text);
    else
        ShowErrorReport(window_, text);
}

std::wstring TWin_Main::PathText() const
{
    return WindowText(Control(IDC_GPXPATH));
}

// The labels size themselves to their text, so that neither a caption nor a count is ever
// cut off, whatever font the system has. A count, and the path box, stand after their
// captions: where the font makes a caption wider than the form has room for, what follows it
// moves right to make way.
void TWin_Main::FitLabelsToText()
{
    for (const int id : {IDC_LABEL1, IDC_LABEL2, IDC_LABEL3, IDC_LABEL4, IDC_LABEL5})
        FitLabel(id);
    RECT space{0, 0, 2, 0};
    MapDialogRect(window_, &space);
    const auto after = [this, &space](std::initializer_list<int> captions) {
        LONG right = 0;
        for (const int id : captions)
            right = std::max(right, PlaceOf(Control(id)).right);
        return right + space.right;
    };
    MakeWay(IDC_GPXPATH, after({IDC_LABEL1}), true);
    const LONG countColumn = after({IDC_LABEL2, IDC_LABEL3});
    MakeWay(IDC_WAYPOINTS, countColumn, false);
    MakeWay(IDC_RATINGS, countColumn, false);
    MakeWay(IDC_PCENT, after({IDC_LABEL4}), false);
    MakeWay(IDC_STATUS, after({IDC_LABEL5}), false);
}

void TWin_Main::FitLabel(int id)
{
    FitToText(Control(id));
    InvalidateRect(Control(id), nullptr, TRUE);
}

// Moves a control that starts before `left` to start there; the path box keeps its right edge
// in line with the rest of the form and gives up the width.
void TWin_Main::MakeWay(int id, LONG left, bool keepRightEdge)
{
    const HWND control = Control(id);
    const RECT place = PlaceOf(control);
    if (place.left >= left)
        return;
    const LONG width = keepRightEdge ? place.right - left : place.right - place.left;
    SetWindowPos(control, nullptr, left, place.top, width, place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin_Main::SetLabelText(int id, const std::string& text)
{
    SetDlgItemTextW(window_, id, WideProgramText(text).c_str());
    FitLabel(id);
}

void TWin_Main::ResetInfo()
{
    SetLabelText(IDC_WAYPOINTS, "0");
    SetLabelText(IDC_RATINGS, "0");
    SetLabelText(IDC_PCENT, "0");
    SetLabelText(IDC_STATUS, "");
}

void TWin_Main::BrowseGpx()
{
    // Room for the longest path Windows allows.
    std::vector<wchar_t> file(32768, L'\0');
    if (lastChosenGpx_.size() < file.size())
        std::copy(lastChosenGpx_.begin(), lastChosenGpx_.end(), file.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    // A pocket query's zip and a Garmin GGZ are rated as they come, so they are offered beside
    // the GPX files.
    std::wstring filter = ResourceText(instance_, IDS_OPEN_FILTER);
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    const std::wstring title = ResourceText(instance_, IDS_OPEN_TITLE);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"gpx";
    // The program's current folder stays where it was: nothing of the run is kept there.
    dialog.Flags
        = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return;
    lastChosenGpx_ = file.data();
    // The same file again is no change: the Information fields stay.
    if (PathText() != lastChosenGpx_)
        SetDlgItemTextW(window_, IDC_GPXPATH, lastChosenGpx_.c_str());
}

void TWin_Main::AddRatings(const std::wstring& path)
{
    if (job_->IsSending())
        return;
    running_ = true;
    job_->AddRatings(FromWide(path));
    running_ = false;
    if (closeWhenRunEnds_ && window_ != nullptr)
        DestroyWindow(window_);
}

void TWin_Main::browseClick()
{
    BrowseGpx();
}

void TWin_Main::openClick()
{
    BrowseGpx();
}

void TWin_Main::exitClick()
{
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TWin_Main::addClick()
{
    AddRatings(PathText());
}

void TWin_Main::addratingsClick()
{
    AddRatings(PathText());
}

void TWin_Main::cancelClick()
{
    job_->Cancel();
}

void TWin_Main::timeouttimerTimer()
{
    job_->TimeOut();
}

void TWin_Main::gpxpathChange()
{
    ResetInfo();
}

void TWin_Main::homepageClick()
{
    ShellExecuteW(nullptr, L"open", kHomePage, nullptr, nullptr, SW_SHOWDEFAULT);
}

void TWin_Main::aboutClick()
{
    if (Win_About != nullptr)
        Win_About->ShowModal();
}

bool TWin_Main::httpDocBegin()
{
    return job_->BeginReply();
}

void TWin_Main::httpDocEnd()
{
    job_->EndReply();
}

void TWin_Main::FormClose()
{
    if (closeWhenRunEnds_)
        return;
    // Closing while the names are out stops the run as Cancel does: the request ends at once,
    // the GPX file is left alone, and the window goes as soon as the run has returned.
    if (job_->IsSending())
        job_->Cancel();
    SaveSettings();
    if (running_) {
        closeWhenRunEnds_ = true;
        ShowWindow(window_, SW_HIDE);
        return;
    }
    DestroyWindow(window_);
}

void TWin_Main::MoveFocusTo(HWND control)
{
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// A button about to be disabled while it has the focus hands it to the path box, where Enter
// does nothing. A disabled button that kept the focus would leave the keyboard dead; handed to
// the partner button, the next Enter (or a held Enter's repeat) would undo this one: Cancel the
// run that Add Ratings had just started, or start another when Cancel had just stopped one.
void TWin_Main::KeepFocusOffDisabled(int leaving)
{
    if (GetFocus() == Control(leaving))
        MoveFocusTo(Control(IDC_GPXPATH));
}

void TWin_Main::SetWaypointsText(const std::string& text)
{
    SetLabelText(IDC_WAYPOINTS, text);
}

void TWin_Main::SetRatingsText(const std::string& text)
{
    SetLabelText(IDC_RATINGS, text);
}

void TWin_Main::SetPcentText(const std::string& text)
{
    SetLabelText(IDC_PCENT, text);
}

void TWin_Main::SetStatusText(TStatusId status)
{
    SetLabelText(IDC_STATUS, StatusText(status));
}

void TWin_Main::EnableAddRatings(bool enabled)
{
    if (!enabled)
        KeepFocusOffDisabled(IDC_ADD);
    EnableWindow(Control(IDC_ADD), enabled);
    EnableMenuItem(GetMenu(window_), IDM_ADDRATINGS, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TWin_Main::WaitAWhile(std::chrono::milliseconds pause)
{
    // The window repaints, and Cancel is clicked or Esc pressed, while the messages go round.
    DispatchMessagesFor(pause, [this](MSG& message) { return TranslateMessageForWindow(message); });
}

void TWin_Main::EnableCancel(bool enabled)
{
    if (!enabled)
        KeepFocusOffDisabled(IDC_CANCEL);
    EnableWindow(Control(IDC_CANCEL), enabled);
}

void TWin_Main::StartTimeoutTimer()
{
    // Setting a running timer again starts its interval anew.
    SetTimer(window_, kTimeoutTimerId, timeoutMilliseconds_, nullptr);
}

void TWin_Main::StopTimeoutTimer()
{
    KillTimer(window_, kTimeoutTimerId);
}

// The option buttons have one identifier after another from IDC_OPTION_BEGINNING on, in the
// order of kPlacements.
std::optional<TPlacement> TWin_Main::ChosenPlacement() const
{
    for (int i = 0; i < int(std::size(kPlacements)); ++i) {
        if (IsDlgButtonChecked(window_, IDC_OPTION_BEGINNING + i) == BST_CHECKED)
            return kPlacements[i].placement;
    }
    return std::nullopt;
}

void TWin_Main::ChoosePlacement(TPlacement placement)
{
    if (const std::optional<int> index = PlacementIndex(placement)) {
        const int last = IDC_OPTION_BEGINNING + int(std::size(kPlacements)) - 1;
        CheckRadioButton(window_, IDC_OPTION_BEGINNING, last, IDC_OPTION_BEGINNING + *index);
    }
}

void TWin_Main::ShowMessage(const std::string& text, TMessageIcon icon)
{
    messenger_->ShowMessage(text, icon);
}

void TWin_Main::Report(const TMessage& message)
{
    messenger_->Report(message);
}

void TWin_Main::ShowSendingProgress(const TSendingProgress& progress)
{
    taskbarProgress_->Show(window_, progress);
}
