#pragma once

#include <string>

#include "board/board_state.h"
#include "board/board_status_view.h"

namespace tevra {

// The detail beside the line once the board known on `portLabel` is gone.
std::string boardGoneDetail(const std::string& portLabel);

// ShowBoardDisconnected: forgets the board, shows the red line and disables the Pager menu.
void showBoardDisconnected(BoardState& state, BoardStatusView& view);
// The black line and the Pager menu enabled.
void showBoardConnected(BoardStatusView& view);

}  // namespace tevra
