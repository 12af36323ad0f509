/*
 * Gathers one board command's run: the serial ports (traced when a trace is given), the board API,
 * the link of the chosen kind and the history recorder. The constructor makes every message box
 * end the progress line first, makes each progress step check for a signal, and routes signals to
 * interrupted until the destructor removes that handler. beginEvent and endEvent bracket one
 * history event, and message boxes are held between them so the record carries them. findBoard,
 * interrupted and writeThenVerify all go through the same link, view and boxes.
 */
#include "app/cli_board_session.h"

#include <QDateTime>
#include <QStringList>

#include <csignal>

#include <algorithm>
#include <utility>

#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "board/board_messages.h"
#include "board/port_registry.h"

namespace tevra::cli {

BoardSession::BoardSession(PortKind kind, const BoardTimings& timings, FrameTrace* trace,
                           HistoryLocation where)
    : traced(trace != nullptr ? std::make_unique<TracingSerialPorts>(ports, *trace) : nullptr),
      api(serial(), clock, boxes, status, timer, timings),
      link(makeBoardLink(kind, api)),
      history("tevra-cli", std::move(where)) {
    // A box or status message first ends the progress line, so it starts on a line of its own.
    boxes.beforeShow = [this] { view.endLine(); };
    status.beforeShow = [this] { view.endLine(); };
    api.lpt().setTrace(trace);
    // As the window does when it loads: the parallel-port board's bit delay.
    api.CalibrateBitDelay();
    // Each progress step answers a pending signal between steps.
    view.beforeStep = [] { checkInterrupt(); };
    installInterruptHandlers();
    onInterrupt([this](int signo) { interrupted(signo); });
}

BoardSession::~BoardSession() {
    // Removes the handler so that a signal after the session never calls interrupted on a
    // destroyed object.
    onInterrupt(nullptr);
}

void BoardSession::interrupted(int signo) {
    view.endLine();
    // Numbers are tried from 1 until the registry has no device for one; every port open by then
    // is closed.
    for (int n = 1; !PortRegistry::processWide().deviceFor(n).empty(); ++n) {
        if (ports.isOpen(n)) ports.close(n);
    }
    if (api.lpt().port().isOpen()) api.lpt().port().close();
    const char* by = signo == SIGINT    ? "Ctrl+C"
                     : signo == SIGTERM ? "SIGTERM"
                     : signo == SIGHUP  ? "SIGHUP"
                                        : "a signal";
    const QString stopped =
        QString("stopped by %1").arg(by) +
        (interruptNote.empty() ? QString() : "; " + QString::fromStdString(interruptNote));
    // With an event open, the stop message joins the held boxes so the history record says why it
    // failed.
    if (event) {
        boxes.held.push_back(stopped.toStdString());
        endEvent(false, kExitFailed);
    }
    fail(stopped);
}

void BoardSession::beginEvent(HistoryOperation op) {
    event.emplace();
    event->operation = op;
    event->atMs = QDateTime::currentMSecsSinceEpoch();
    event->linkKind = QString::fromStdString(link->kindName());
    event->port = argFromBytes(link->device());
    eventTimer.start();
    // Boxes left from before are cleared, so the event's message holds only its own.
    boxes.held.clear();
    boxes.holding = true;
}

int BoardSession::endEvent(bool success, int status) {
    // With no open event, say after interrupted already ended it, the status passes through
    // unchanged.
    if (!event) return status;
    HistoryEvent e = std::move(*event);
    event.reset();
    e.durationMs = eventTimer.elapsed();
    e.success = success;
    QStringList messages;
    for (const std::string& m : boxes.held) messages << QString::fromStdString(m);
    e.message = messages.join('\n');
    const auto failure = history.record(e);
    // Released after record, so the boxes are shown once the event holds them.
    boxes.release();
    if (!failure) return status;
    const QString where = history.location().shown();
    fail(where.isEmpty() ? QString("the history was not written: %1").arg(*failure)
                         : QString("the history was not written (%1): %2").arg(where, *failure),
         status);
    // A success that could not be recorded becomes kExitNotRecorded; a failing status stays as it
    // was.
    return status == kExitSuccess ? kExitNotRecorded : status;
}

bool BoardSession::findBoard(const QString& device) {
    std::vector<std::string> held;
    boxes.searchHeld = &held;
    const std::string path = bytesFromArg(device);
    // An empty device searches all ports; a named one is tried alone.
    const bool found = device.isEmpty() ? link->detectAtStartup() : link->detectOn(path);
    const std::vector<PortReport>& reports = link->lastSearch();
    boxes.searchHeld = nullptr;
    if (!found) tellWhy(reports, path);
    // No reports at all counts as opened, so the held lines are kept.
    const bool anyOpened =
        reports.empty() ||
        std::any_of(reports.begin(), reports.end(), [](const PortReport& r) { return r.opened; });
    for (const std::string& line : held) {
        const bool notResponding =
            line == kMsgBoardNotResponding || line == kMsgLptBoardNotResponding;
        // A "not responding" line is dropped only when nothing was found and no port even opened,
        // since tellWhy has already said why each port failed.
        if (found || anyOpened || !notResponding) boxes.print(line);
    }
    return found;
}

void BoardSession::tellWhy(const std::vector<PortReport>& reports, const std::string& named) {
    for (const PortReport& r : reports) {
        const std::string port = r.device.empty() ? named : portLabel(r);
        fail(argFromBytes(port + ": " + portState(r)));
    }
}

bool writeThenVerify(BoardSession& s, const PagerTable& table, const char* partlyWritten,
                     const char* notVerified, const std::function<void()>& beforeVerify) {
    s.interruptNote = partlyWritten;
    s.link->writeAll(table, 0, TableBound, s.view);
    s.link->afterWrite();
    s.view.endLine();
    // The verify runs only after a write without failure; a signal in between still carries the
    // partly-written note.
    if (!s.link->transferFailed()) {
        checkInterrupt();
        s.interruptNote = notVerified;
        if (beforeVerify) beforeVerify();
        s.link->verify(table, 0, TableBound, s.view);
        s.view.endLine();
    }
    // transferFinished runs whether or not the verify ran; the result is false when the write or
    // the verify failed.
    s.link->transferFinished();
    return !s.link->transferFailed();
}

}  // namespace tevra::cli
