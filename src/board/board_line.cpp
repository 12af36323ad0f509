#include "board/board_line.h"

#include <string>

#include "board/board_messages.h"

namespace tevra {

std::string boardGoneDetail(const std::string& portLabel) {
    return "Board gone: last seen on " + portLabel + ".";
}

void showBoardDisconnected(BoardState& state, BoardStatusView& view) {
    // The detail said where the board was found; it now says that the board is gone.
    if (state.BoardPort >= 0) view.setBoardDetail(boardGoneDetail(state.BoardPortLabel));
    state.BoardPort = -1;
    view.setBoardLine(std::string(kLineBoardDisconnect), kRed);
    view.setPagerMenuEnabled(false);
}

void showBoardConnected(BoardStatusView& view) {
    view.setBoardLine(std::string(kLineBoardConnect), kBlack);
    view.setPagerMenuEnabled(true);
}

}  // namespace tevra
