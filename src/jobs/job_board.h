#pragma once

// The board a job's rows are written on, as the row loop sees it: found once, then one table
// after another written and verified, the board's messages handed back rather than shown, so
// that each pager is recorded before anyone is told how it came out.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "table/pager_table.h"

namespace tevra::jobs {

class JobBoard {
  public:
    struct Outcome {
        bool passed = false;    // written and read back equal
        std::string message;    // the board's messages, one a line
        std::int64_t atMs = 0;  // UTC
        std::int64_t durationMs = 0;
        QString linkKind;  // "usb" or "lpt"
        QString port;      // the board's device
    };

    virtual ~JobBoard() = default;

    // The board search (of the one port named, if one is); says why when no board answers.
    virtual bool find() = 0;
    // Whether a board is known to take a transfer now.
    virtual bool ready() const = 0;
    // The port of the board found, for the claim.
    virtual QString port() = 0;
    // The link's kind name, "usb" or "lpt".
    virtual QString linkKind() const = 0;
    // Writes `table` whole and verifies it.
    virtual Outcome writeAndVerify(const PagerTable& table) = 0;
    enum class Phase : std::uint8_t { Writing, Verifying };
    // Hands each step's percent to `progress` instead of showing it.
    virtual void setProgress(std::function<void(Phase, int percent)> progress) = 0;
    // What a signal that stops the run leaves behind, said when it does.
    virtual void setInterruptNote(std::string note) = 0;
    // The command's status, unless the board's trace could not be written whole.
    virtual int finish(int status) = 0;
};

}  // namespace tevra::jobs
