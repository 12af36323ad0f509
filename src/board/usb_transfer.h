#pragma once

#include <functional>

#include "board/iotm_api.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

// The transfer window's USB operations: write, read and verify a range of the pager table,
// showing progress on `view` and the outcome in message boxes. Each leaves its outcome in
// the board module's TransferFailed.
class UsbTransfer {
  public:
    static constexpr int kBlockSize = 128;

    UsbTransfer(IOTmAPI& api, TransferView& view) : api_(api), view_(view) {}

    // TransferFailed is set exactly when the write failed.
    void usb_writeall(const PagerTable& table, int first, int last);
    // On success replaces table[first..last] with the pager's bytes and then runs `reload`
    // (the window reload). A failed read leaves the table untouched and sets TransferFailed.
    void usb_readall(int first, int last, PagerTable& table, const std::function<void()>& reload);
    // Sets TransferFailed when the read fails or a byte differs; leaves it as it was when all
    // bytes agree.
    void usb_verify(const PagerTable& table, int first, int last);

  private:
    bool readBlocks(int first, int last);
    void start(int max, int first, BarColour colour, std::string_view text);

    IOTmAPI& api_;
    TransferView& view_;
};

}  // namespace tevra
