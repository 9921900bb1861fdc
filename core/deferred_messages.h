#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/messenger.h"

// Messages held back until their sender has let go of what it holds, then shown in their order.
// A message box may stay open for long, and another run must not wait on a lock or a copy of
// this one meanwhile.
class TDeferredMessages final : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon icon) override { messages_.emplace_back(text, icon); }

    // Shows every held message on `messenger`, and forgets them.
    void ShowOn(TMessenger& messenger)
    {
        for (const auto& [text, icon] : std::exchange(messages_, {}))
            messenger.ShowMessage(text, icon);
    }

private:
    std::vector<std::pair<std::string, TMessageIcon>> messages_;
};
