#pragma once

#include <string>

enum class TMessageIcon { Warning, Information };

// Where the program's messages go. The window shows each one in a modal box with the caption
// "Tavorine" and an OK button; the headless front end prints it; tests record it.
class TMessenger {
public:
    virtual ~TMessenger() = default;
    virtual void ShowMessage(const std::string& text, TMessageIcon icon) = 0;
};
