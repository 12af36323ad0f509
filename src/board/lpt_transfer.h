#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "board/colour.h"
#include "board/lpt_bus.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

// The transfer window's parallel-port operations: write, read and verify a range of the
// pager table over the EEPROM bus, showing progress on `view` and the outcome in message
// boxes. Each clears `transferFailed` at its start and sets it on failure. Each opens the
// port at its start and releases it at its end.
class LptTransfer {
  public:
    LptTransfer(LptBus& bus, TransferView& view, bool& transferFailed)
        : bus_(bus), view_(view), transferFailed_(transferFailed) {}

    // Pages of 16 bytes, each ended by a STOP that starts the EEPROM's storing of it.
    void lpt_writeall(const PagerTable& table, int first, int last);
    // On success replaces table[first..last] with the pager's bytes and then runs `reload`
    // (the window reload). A failed read leaves the table untouched.
    void lpt_readall(int first, int last, PagerTable& table, const std::function<void()>& reload);
    // One sequential read from `first`, compared byte by byte.
    void lpt_verify(const PagerTable& table, int first, int last);

  private:
    void start(int max, int first, BarColour colour, std::string_view text);
    // Opens the port and checks that a board holds the bus; false when the range is not
    // the table's.
    bool ready(int first, int last);
    void fail(std::string_view message);
    // The bar at `position`, and the window's pending events (its paints) run.
    void showProgress(int position);
    bool readRange(int first, int last, std::vector<std::uint8_t>& buffer);

    LptBus& bus_;
    TransferView& view_;
    bool& transferFailed_;
};

}  // namespace tevra
