#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/port_kind.h"
#include "board/port_report.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

class IOTmAPI;

// What the main window, the transfer window and the command line need of a programming board,
// whichever way it is attached. The build's PortKind (or a command's --lpt) picks one link
// when the program starts (makeBoardLink); past that, only what the window shows of the link
// (its caption, the message line, the About box) asks which link it is.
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
    // The start-up search on `device` alone, a port the technician named: warns when no board
    // answers there.
    virtual bool detectOn(const std::string& device) = 0;
    // Every port but those whose device is in `skip` on which a board answers, by device, in
    // list order; changes no board state and shows nothing.
    virtual std::vector<std::string> findAll(const std::vector<std::string>& skip) = 0;
    // What the last search (detectAtStartup, detectOn, findAll) saw on each port it tried.
    virtual const std::vector<PortReport>& lastSearch() const = 0;
    // The board's device: the serial port a board last answered on (empty while none is
    // known), or the parallel port in use (the one the search found, or the last it tried).
    virtual std::string device() const = 0;
    // The link's kind name, as the history records it and the station's board search prints
    // it: "usb" or "lpt".
    virtual std::string kindName() const = 0;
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
