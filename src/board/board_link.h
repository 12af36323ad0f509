#pragma once

#include <functional>
#include <memory>

#include "board/port_kind.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

class IOTmAPI;

// What the main window and the transfer window need of a programming board, whichever way it
// is attached. The build's PortKind picks one link when the program starts (makeBoardLink);
// nothing else asks which link it is.
//
// The transfer operations show their progress on `view`, their outcome in message boxes, and
// leave it in transferFailed(): after writeAll exactly when the write failed; after verify
// when the read failed or a byte differed; after readAll when the read failed.
class BoardLink {
  public:
    virtual ~BoardLink() = default;

    // DetectBoard: the board search of this link. True when a board answered.
    virtual bool DetectBoard() = 0;
    // The search the main window runs once at start-up; it tells the technician when no
    // board answers.
    virtual bool detectAtStartup() = 0;
    // The handler of the main window's presence timer Timer1.
    virtual void timer1Tick() = 0;
    // True when a transfer may start now. A link that cannot know where its board is says
    // true, and its transfers fail with their own messages.
    virtual bool readyForTransfer() const = 0;

    // Reads pager bytes first..last; on success they replace table[first..last] and `reload`
    // (the window reload) runs. A failed read runs no reload.
    virtual void readAll(int first, int last, PagerTable& table,
                         const std::function<void()>& reload, TransferView& view) = 0;
    // Writes table[first..last] into the pager.
    virtual void writeAll(const PagerTable& table, int first, int last, TransferView& view) = 0;
    // Compares the pager's bytes first..last with the table's.
    virtual void verify(const PagerTable& table, int first, int last, TransferView& view) = 0;
    // Called after every write, and once when the transfer window finishes its work.
    virtual void afterWrite() = 0;
    virtual void transferFinished() = 0;

    virtual bool transferFailed() const = 0;
};

// The link of `kind` over the board module `api`, which it must not outlive.
std::unique_ptr<BoardLink> makeBoardLink(PortKind kind, IOTmAPI& api);

}  // namespace tevra
