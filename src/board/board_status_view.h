#pragma once

#include <string>

#include "board/colour.h"

namespace tevra {

// The main window's message line and its Pager menu.
class BoardStatusView {
  public:
    virtual ~BoardStatusView() = default;
    virtual void setBoardLine(const std::string& text, Rgb colour) = 0;
    virtual void setPagerMenuEnabled(bool enabled) = 0;
    // Where the last board search found the board, or why it found none (several lines);
    // for a technician who asks, beside the line.
    virtual void setBoardDetail(const std::string& text) { (void)text; }
};

}  // namespace tevra
