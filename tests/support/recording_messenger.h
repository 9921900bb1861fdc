#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/messenger.h"

// Keeps every message the code under test shows, in order, so a test can check the exact text
// and icon instead of a box popping up.
class TRecordingMessenger : public TMessenger {
public:
    using TMessage = std::pair<std::string, TMessageIcon>;

    void ShowMessage(const std::string& text, TMessageIcon icon) override { messages.emplace_back(text, icon); }

    std::vector<TMessage> messages;
};
