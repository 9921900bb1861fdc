#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/messages.h"
#include "core/messenger.h"

// Messages held back until their sender has let go of what it holds, then shown in their order.
// A message box may stay open for long, and another run must not wait on a lock or a copy of
// this one meanwhile.
class TDeferredMessages final : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon icon) override { messages_.emplace_back(TText{text, icon}); }
    void Report(const TMessage& message) override { messages_.emplace_back(message); }

    // Shows every held message on `messenger`, and forgets them.
    void ShowOn(TMessenger& messenger)
    {
        for (const auto& held : std::exchange(messages_, {})) {
            if (const auto* text = std::get_if<TText>(&held))
                messenger.ShowMessage(text->first, text->second);
            else
                messenger.Report(std::get<TMessage>(held));
        }
    }

private:
    using TText = std::pair<std::string, TMessageIcon>;
    std::vector<std::variant<TText, TMessage>> messages_;
};
