#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/common/message_text.h"
#include "core/messenger.h"

// Keeps every message the code under test shows, in order, so a test can check the exact text
// and icon instead of a box popping up.
class TRecordingMessenger : public TMessenger {
public:
    using TMessage = std::pair<std::string, TMessageIcon>;

    void ShowMessage(const std::string& text, TMessageIcon icon) override { messages.emplace_back(text, icon); }
    // Recorded in the words the front ends show, so that a test reads what the user reads.
    void Report(const ::TMessage& message) override { ShowInWords(*this, message); }

    std::vector<TMessage> messages;
};
