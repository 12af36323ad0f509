#pragma once

// The board of `tevra-cli job run`: found once, then one table after another written and
// verified with the board code of write and verify, their messages handed back rather than
// printed, so that the run records each pager before it says how it came out.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/cli_commands.h"
#include "board/port_kind.h"
#include "table/pager_table.h"

namespace tevra::cli {

// BoardChoice and parseBoardCommand, the one parse of a command that drives a board, are in
// cli_commands.h.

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

    // Opens the trace, when one is asked for; null with `status` set when it cannot.
    static std::unique_ptr<JobBoard> open(const BoardChoice& choice, int* status);
    virtual ~JobBoard() = default;

    // The board search (of the one port named, if one is); says why on stderr when no board
    // answers.
    virtual bool find() = 0;
    // Whether a board is known to take a transfer now.
    virtual bool ready() const = 0;
    // The port of the board found, for the claim.
    virtual QString port() = 0;
    // Writes `table` whole and verifies it.
    virtual Outcome writeAndVerify(const PagerTable& table) = 0;
    enum class Phase : std::uint8_t { Writing, Verifying };
    // Hands each step's percent to `progress` instead of showing it on stderr.
    virtual void setProgress(std::function<void(Phase, int percent)> progress) = 0;
    // What Ctrl+C (or SIGTERM, SIGHUP) leaves behind, said when it stops the run.
    virtual void setInterruptNote(std::string note) = 0;
    // The command's status, unless the trace could not be written whole.
    virtual int finish(int status) = 0;
};

}  // namespace tevra::cli
