#pragma once

// The board module's seams on a terminal: a message box is a line on stderr, the progress of a
// transfer a line redrawn, the window's message line a line too; nothing polls.

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board_status_view.h"
#include "board/message_boxes.h"
#include "board/presence_timer.h"
#include "board/transfer_view.h"

namespace tevra::cli {

// `text` with its line breaks as spaces.
std::string oneLine(std::string text);

// A message box is a line on stderr; nobody is asked anything.
class ConsoleMessageBoxes : public MessageBoxes {
  public:
    // Ends a progress line first.
    std::function<void()> beforeShow;
    // The text of the last box shown, which tells one failure from another.
    std::string last;
    // Keeps the boxes off the terminal (last still records them).
    bool quiet = false;
    // While set, the board search's boxes are kept here, to follow the reasons.
    std::vector<std::string>* searchHeld = nullptr;
    // Keeps the boxes back until release(): a transfer is recorded before it is reported.
    bool holding = false;
    std::vector<std::string> held;

    void print(const std::string& line);
    void release();

    void ok(const std::string& text, MessageIcon) override { show(oneLine(text)); }
    bool yesNo(const std::string& text) override {
        show(oneLine(text) + " (answered No)");
        return false;
    }

  private:
    void show(const std::string& line);
};

// Progress on stderr: one line redrawn on a terminal, a line per step otherwise.
class ConsoleTransferView : public TransferView {
  public:
    ConsoleTransferView() : tty_(::isatty(STDERR_FILENO) != 0) {}
    ~ConsoleTransferView() override { endLine(); }

    // An operation sets the maximum first and its text last; show nothing in between.
    void setProgressMax(int max) override {
        max_ = max;
        starting_ = true;
    }
    // Runs before each step of a transfer is shown.
    std::function<void()> beforeStep;
    // Takes each new percent in place of the line on stderr.
    std::function<void(int)> onPercent;

    void setProgressPosition(int position) override {
        if (beforeStep) beforeStep();
        position_ = position;
        if (!starting_) show();
    }
    void setProgressColour(BarColour) override {}
    void setOperationText(const std::string& text) override;
    void endLine();

  private:
    void show();

    bool tty_;
    bool open_ = false;
    bool starting_ = false;
    std::string text_;
    int max_ = 0;
    int position_ = 0;
    int shown_ = -1;
};

// The window's message line, for the one case a command meets it: a lost board.
class ConsoleBoardStatus : public BoardStatusView {
  public:
    std::function<void()> beforeShow;

    void setBoardLine(const std::string& text, Rgb) override;
    void setPagerMenuEnabled(bool) override {}
};

// Nothing polls between commands.
class NoPresenceTimer : public PresenceTimer {
  public:
    void setEnabled(bool) override {}
};

}  // namespace tevra::cli
