#pragma once

#include "app/common/display_language.h"
#include "core/messenger.h"

class QWidget;

// Shows each of the program's messages in a modal box captioned "Tavorine" with an OK button
// only, over the given window.
class TMessageBoxMessenger : public TMessenger {
public:
    explicit TMessageBoxMessenger(QWidget* owner) : owner_(owner) { }
    void ShowMessage(const std::string& text, TMessageIcon icon) override;
    void Report(const TMessage& message) override;
    // The language of the messages' words: the windows'.
    void SetLanguage(TDisplayLanguage language) { language_ = language; }

private:
    QWidget* owner_;
    TDisplayLanguage language_ = TDisplayLanguage::English;
};
