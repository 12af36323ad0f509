#include "board/board_line.h"

#include <string>

#include "board/board_messages.h"

namespace tevra {

void showBoardDisconnected(BoardState& state, BoardStatusView& view) {
    state.BoardPort = -1;
    view.setBoardLine(std::string(kLineBoardDisconnect), kRed);
    view.setPagerMenuEnabled(false);
}

void showBoardConnected(BoardStatusView& view) {
    view.setBoardLine(std::string(kLineBoardConnect), kBlack);
    view.setPagerMenuEnabled(true);
}

}  // namespace tevra
