#pragma once

#include "board/board_state.h"
#include "board/board_status_view.h"

namespace tevra {

// ShowBoardDisconnected: forgets the board, shows the red line and disables the Pager menu.
void showBoardDisconnected(BoardState& state, BoardStatusView& view);
// The black line and the Pager menu enabled.
void showBoardConnected(BoardStatusView& view);

}  // namespace tevra
