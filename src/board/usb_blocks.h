#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "board/board_state.h"
#include "board/board_status_view.h"
#include "board/board_timings.h"
#include "board/message_boxes.h"
#include "board/transfer_view.h"
#include "board/usb_port.h"

namespace tevra {

// The USB board's block transfers and its initialisation, on the port in BoardPort.
class UsbBlocks {
  public:
    UsbBlocks(BoardState& state, UsbPort& port, MessageBoxes& boxes, BoardStatusView& status,
              const BoardTimings& timings)
        : state_(state), port_(port), boxes_(boxes), status_(status), timings_(timings) {}

    // Writes table[first..last] to the same pager addresses in frames of up to blockSize
    // bytes. `view` (may be null) shows the progress.
    bool UsbWriteBlocks(std::span<const std::uint8_t> table, int first, int last, int blockSize,
                        TransferView* view);
    // Reads pager bytes first..last into ReadBuffer at the same indices.
    bool UsbReadBlocks(int first, int last, int blockSize, TransferView* view);
    // Sends the init frame and checks its acknowledge; complains on failure.
    void UsbInitBoard();

  private:
    bool linkError(std::string_view message);
    bool closeBoardPort();

    BoardState& state_;
    UsbPort& port_;
    MessageBoxes& boxes_;
    BoardStatusView& status_;
    const BoardTimings& timings_;
};

}  // namespace tevra
