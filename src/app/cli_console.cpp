/*
 * Terminal forms of the board module's seams, each ending up as lines on stderr. show() records
 * `last` first, then drops the line when quiet, parks it for the search, parks it in `held` until
 * release(), or prints it. Progress prints only when its percent changes; on a terminal it redraws
 * one line until endLine() closes it.
 */
#include "app/cli_console.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tevra::cli {

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

void ConsoleMessageBoxes::print(const std::string& line) {
    if (beforeShow) beforeShow();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void ConsoleMessageBoxes::release() {
    holding = false;
    // `held` is moved out and `holding` cleared first, so show() prints these lines instead of
    // holding them again.
    auto lines = std::move(held);
    held.clear();
    for (const std::string& line : lines) show(line);
}

void ConsoleMessageBoxes::show(const std::string& line) {
    last = line;
    if (quiet) return;
    if (searchHeld != nullptr) {
        searchHeld->push_back(line);
        return;
    }
    if (holding) {
        held.push_back(line);
        return;
    }
    print(line);
}

void ConsoleTransferView::setOperationText(const std::string& text) {
    // A new text ends the open line and resets the last percent, so the new operation's first step
    // is shown.
    if (oneLine(text) != text_) {
        endLine();
        shown_ = -1;
    }
    text_ = oneLine(text);
    starting_ = false;
    show();
}

void ConsoleTransferView::endLine() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
}

void ConsoleTransferView::show() {
    const int percent =
        max_ <= 0 ? 100 : std::clamp(static_cast<int>(100LL * position_ / max_), 0, 100);
    if (text_.empty() || percent == shown_) return;
    shown_ = percent;
    if (onPercent) {
        onPercent(percent);
        return;
    }
    if (tty_) {
        std::fprintf(stderr, "\r%s %3d%%", text_.c_str(), percent);
        open_ = true;
    } else {
        std::fprintf(stderr, "%s %3d%%\n", text_.c_str(), percent);
    }
    std::fflush(stderr);
}

void ConsoleBoardStatus::setBoardLine(const std::string& text, Rgb) {
    if (beforeShow) beforeShow();
    std::string t = oneLine(text);
    t.erase(0, t.find_first_not_of(' '));
    std::fprintf(stderr, "%s\n", t.c_str());
}

}  // namespace tevra::cli
