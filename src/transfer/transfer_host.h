#pragma once

#include <optional>
#include <string>

#include "table/pager_table.h"

namespace tevra {

// What the transfer window needs of the main window.
class TransferHost {
  public:
    virtual ~TransferHost() = default;
    virtual PagerTable& pagerTable() = 0;
    virtual bool modifyModeSelected() const = 0;
    // Text of capcode entry 0: the capcode the next pager gets.
    virtual std::string firstCapcodeText() const = 0;
    // sync_band, read_CapLen, init_ctl after the whole table was replaced.
    virtual void reloadWindow() = 0;
    // set_capcode(0): the first capcode one up, encoded, entries and frame mask refreshed.
    // Returns the warning to show instead when it cannot be increased.
    virtual std::optional<std::string> increaseFirstCapcode() = 0;
    // Runs the check of the entry being edited, if any. False when the entry was refused
    // (ValidationFailed was set; it is cleared): the command then does nothing.
    virtual bool commitEntryBeingEdited() = 0;
};

}  // namespace tevra
