#pragma once

#include <string>

struct TMessage;

enum class TMessageIcon { Warning, Information };

// Where the program's messages go. The window shows each one in a modal box with the caption
// "Tavorine" and an OK button; the headless front end prints it; tests record it.
class TMessenger {
public:
    virtual ~TMessenger() = default;
    virtual void ShowMessage(const std::string& text, TMessageIcon icon) = 0;
    // A message given by its name and arguments; the front end puts it into words and shows it
    // as ShowMessage does.
    virtual void Report(const TMessage& message) = 0;
};
