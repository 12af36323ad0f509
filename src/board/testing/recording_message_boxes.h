#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board/message_boxes.h"

namespace tevra {

// Message boxes that only remember what was shown and answer Yes/No from a script.
class RecordingMessageBoxes : public MessageBoxes {
  public:
    struct Shown {
        bool yesNo = false;
        std::string text;
        MessageIcon icon = MessageIcon::None;
    };

    std::vector<Shown> shown;
    // Answers to the next Yes/No boxes; `defaultAnswer` once they run out.
    std::deque<bool> answers;
    bool defaultAnswer = false;
    // Runs while a box is "open", as a modal box runs the event loop.
    std::function<void(const Shown&)> whileOpen;

    void ok(const std::string& text, MessageIcon icon = MessageIcon::None) override;
    bool yesNo(const std::string& text) override;

    std::vector<std::string> texts() const;
    void clear() { shown.clear(); }
};

}  // namespace tevra
