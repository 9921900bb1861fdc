#pragma once

#include <windows.h>

#include <string>

#include "app/common/display_language.h"
#include "core/messenger.h"

// The program's texts as the window shows them: UTF-8, as the ratings job keeps its paths, or
// else bytes of the system's code page, as a GPX file may hold them.
std::wstring WideProgramText(const std::string& text);

// Shows each of the program's messages in a modal box captioned "Tavorine" with an OK button
// only, over the given window: failures with the warning icon, the closing messages with the
// information icon.
class TMessageBoxMessenger final : public TMessenger {
public:
    explicit TMessageBoxMessenger(HWND owner) : owner_(owner) { }
    void ShowMessage(const std::string& text, TMessageIcon icon) override;
    void Report(const TMessage& message) override;
    // The language of the messages' words: the windows'.
    void SetLanguage(TDisplayLanguage language) { language_ = language; }

private:
    HWND owner_;
    TDisplayLanguage language_ = TDisplayLanguage::English;
};

// The program's report of an error that no operation of its own handles: a modal box with the
// error's text, captioned "Tavorine", with the error icon and an OK button only.
void ShowErrorReport(HWND owner, const std::wstring& text);
