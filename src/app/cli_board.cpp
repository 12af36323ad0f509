// Board commands: the window's Read, Write and Verify, and the port list, on a terminal.
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_board_args.h"
#include "app/cli_board_session.h"
#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "board/board_messages.h"
#include "files/safe_file.h"
#include "files/table_file.h"
#include "keys/shown_input.h"
#include "keys/table_diff.h"
#include "table/table_map.h"

namespace tevra::cli {

using keys::shownInput;
using keys::verifyDifferenceReport;

namespace {

// The whole table from FILE; a file of another size is refused rather than half-used.
bool loadTable(const QString& file, PagerTable* table, int* status) {
    // readTableFile copies at most kTableSize bytes into the table; on any refusal `status` is set
    // by fail and the caller returns it before the trace or the board is touched.
    const TableFileRead r = readTableFile(pathArg(file), *table);
    if (!r.ok()) {
        *status =
            fail(QString("cannot read %1: %2").arg(file, QString::fromStdString(r.status.reason)));
        return false;
    }
    // A short file would leave the table's tail as it was and a long one would be cut at
    // kTableSize, so both are refused; a 100-byte file gives "FILE is 100 bytes long, a table file
    // is" kTableSize.
    if (r.fileSize != kTableSize) {
        *status = fail(QString("%1 is %2 bytes long, a table file is %3")
                           .arg(file)
                           .arg(r.fileSize)
                           .arg(kTableSize));
        return false;
    }
    return true;
}

// Reads the whole pager into `table`; false when the read failed.
bool readPager(BoardSession& s, PagerTable* table) {
    // Set only by readAll's callback, so a transfer that reports no failure but never delivers the
    // table still counts as a failed read.
    bool replaced = false;
    s.link->readAll(
        0, TableBound, *table, [&] { replaced = true; }, s.view);
    // transferFinished runs on failure too, before transferFailed is asked; endLine ends the
    // progress line before any message follows.
    s.link->transferFinished();
    s.view.endLine();
    return !s.link->transferFailed() && replaced;
}

// Saves a table read from the pager in `file`. A signal before leaves no file; one during the
// save is answered once the file is whole, with `savedNote`.
bool saveRead(BoardSession& s, const PagerTable& table, const QString& file,
              const QString& savedNote) {
    // A signal pending from the pager read is answered here, before the file exists, with the note
    // the caller set, such as runRead's "no file was written".
    checkInterrupt();
    const FileStatus saved = writeTableFile(pathArg(file), table);
    if (!saved.ok()) {
        fail(QString("cannot write %1: %2").arg(file, QString::fromStdString(saved.reason)));
        // A signal that came during a failed save is still answered, and the note still says no
        // file was saved.
        checkInterrupt();
        return false;
    }
    // The note changes only once the file is written whole, so the check after it reports the
    // saved file.
    s.interruptNote = bytesFromArg(savedNote);
    checkInterrupt();
    return true;
}

}  // namespace

int runPorts(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QString("List the serial ports by number, then the parallel ports (LPT), and whether a "
                "board answers on each; for a port that cannot be used, why.\n") +
        kPortsHelp);
    p.addOption(traceOption());
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) return usageError("ports: takes no arguments");
    if (!givenOnce(p, "ports", {"trace"}, &status)) return status;
    // An empty --trace value, as an unset shell variable gives, is refused rather than taken to
    // mean no trace.
    if (p.isSet("trace") && p.value("trace").isEmpty()) {
        return usageError("ports: --trace needs a FILE");
    }
    BoardTimings timings;
    if (!timingsFromEnvironment("ports", &timings, &status)) return status;
    TraceFile trace(p.value("trace"));
    // The trace must not be the history in use or its companion files, since opening it empties
    // it.
    if (!trace.notOneOf("ports", historyFiles(historyLocation()), &status)) return status;
    if (!trace.open(&status)) return status;
    // The session's kind is Usb; the parallel ports below are probed through api.lpt() directly,
    // not through the link.
    BoardSession s(PortKind::Usb, timings, trace.get());
    const auto list = s.ports.portList();
    if (list.empty()) std::printf("no serial ports\n");
    bool anyBoard = false;
    for (const auto& e : list) {
        const bool board = s.api.UsbIdentify(e.number);
        anyBoard = anyBoard || board;
        // The report of this probe is the last in usbLastSearch; a port that could not be opened
        // shows its reason instead of "no board".
        const PortReport& r = s.api.usbLastSearch().back();
        const std::string state = board ? "board answers" : r.opened ? "no board" : r.reason;
        std::printf("%4d  %-32s  %s\n", e.number, e.device.c_str(), state.c_str());
        std::fflush(stdout);
    }
    // The parallel ports that exist, with why a port cannot be used.
    LptBus& bus = s.api.lpt();
    bool anyParallel = false;
    for (const std::string& device : bus.port().portList()) {
        // Listed paths that do not exist are skipped without a line, so a machine with only
        // /dev/parport0 prints one LPT line.
        if (!QFileInfo::exists(QString::fromStdString(device))) continue;
        anyParallel = true;
        // forgetSearch comes before the probe so that lastSearch().back() below is taken as this
        // device's report.
        bus.forgetSearch();
        bus.LptProbe(device);
        const LptPortReport& r = bus.lastSearch().back();
        anyBoard = anyBoard || r.answered;
        const std::string state = r.answered ? "board answers" : r.opened ? "no board" : r.reason;
        std::printf(" LPT  %-32s  %s\n", device.c_str(), state.c_str());
        std::fflush(stdout);
    }
    if (!anyParallel) std::printf("no parallel ports\n");
    // kExitSuccess when any serial or parallel port had a board answer, otherwise kExitNoBoard;
    // finish can still turn success into a failure when the trace is incomplete.
    return trace.finish(anyBoard ? kExitSuccess : kExitNoBoard);
}

int runRead(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, QString("Read the pager on the board into FILE.\n") + kSaveHelp, &a,
                        &status)) {
        return status;
    }
    const std::vector<KeptFile> history = historyFiles(a.history);
    // FILE may not be the history or one of its files, which the save would replace.
    if (!notKept("read", "FILE", a.file, history, &status)) return status;
    std::vector<KeptFile> kept = history;
    // FILE joins the kept list only for the trace check, so --trace FILE is refused.
    kept.push_back({pathArg(a.file), "FILE itself"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("read", kept, &status)) return status;
    // Before the board is touched: "Read success!" must not come ahead of a file that
    // cannot be written.
    if (const FileStatus target = checkTableFileWritable(pathArg(a.file)); !target.ok()) {
        return fail(
            QString("cannot write %1: %2").arg(a.file, QString::fromStdString(target.reason)));
    }
    if (!trace.open(&status)) return status;
    BoardSession s(a.kind, a.timings, trace.get(), a.history);
    s.interruptNote = "no file was written";
    // No event has begun yet, so a missing board records nothing in the history.
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Read);
    PagerTable table;
    // A failed read is recorded as a failed Read and no file is written.
    if (!readPager(s, &table)) return trace.finish(s.endEvent(false, kExitFailed));
    // What was read is what the pager held before, and holds after.
    s.event->before = table;
    s.event->after = table;
    // The event is recorded before the save, so a failed save still leaves a successful read in
    // the history while the command exits kExitFailed; `recorded` is kExitNotRecorded when the
    // history could not be written.
    const int recorded = s.endEvent(true, kExitSuccess);
    const bool saved =
        saveRead(s, table, a.file, QString("the pager was read and saved in %1").arg(a.file));
    return trace.finish(saved ? recorded : kExitFailed);
}

int runWrite(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, "Write FILE into the pager on the board, then verify it.", &a,
                        &status, true)) {
        return status;
    }
    const std::vector<KeptFile> history = historyFiles(a.history);
    // --backup is checked against the history only when given.
    if (!a.backup.isEmpty() && !notKept("write", "--backup", a.backup, history, &status)) {
        return status;
    }
    std::vector<KeptFile> kept = history;
    kept.push_back({pathArg(a.file), "FILE itself"});
    if (!a.backup.isEmpty()) kept.push_back({pathArg(a.backup), "the backup file"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("write", kept, &status)) return status;
    PagerTable table;
    // FILE is loaded before the trace is opened, so a wrong FILE leaves an old trace as it was.
    if (!loadTable(a.file, &table, &status)) return status;
    if (!a.backup.isEmpty()) {
        if (sameTarget(pathArg(a.file), pathArg(a.backup))) {
            return usageError(
                QString("write: --backup %1 is FILE itself; the backup would replace the table "
                        "to be written")
                    .arg(a.backup));
        }
        // Checked before the board is touched, as in runRead, so a backup that cannot be saved
        // writes nothing to the pager.
        if (const FileStatus target = checkTableFileWritable(pathArg(a.backup)); !target.ok()) {
            return fail(QString("cannot write %1: %2; nothing was written to the pager")
                            .arg(a.backup, QString::fromStdString(target.reason)));
        }
    }
    if (!trace.open(&status)) return status;
    BoardSession s(a.kind, a.timings, trace.get(), a.history);
    s.interruptNote = "nothing was written to the pager";
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Write);
    if (!a.backup.isEmpty()) {
        // The note widens because a signal now stops both the backup and the write.
        s.interruptNote = "nothing was written to the pager, and no backup was saved";
        PagerTable old;
        if (!readPager(s, &old)) {
            s.endEvent(false, kExitFailed);
            return trace.finish(fail("no backup of the pager; nothing was written to it"));
        }
        // The backup read is what the pager held before the write.
        s.event->before = old;
        // The backup read's boxes are no outcome of the write: shown now.
        s.boxes.release();
        s.boxes.holding = true;
        if (!saveRead(s, old, a.backup,
                      QString("the backup was saved in %1; nothing was written to the pager")
                          .arg(a.backup))) {
            s.endEvent(false, kExitFailed);
            return trace.finish(fail("no backup of the pager; nothing was written to it"));
        }
        std::fprintf(stderr, "Backup of the pager saved in %s\n",
                     shownInput(bytesFromArg(a.backup), 0).c_str());
    }
    // Both notes go to writeThenVerify, which sets each in turn so a signal reports how far the
    // write got.
    if (!writeThenVerify(s, table,
                         "the pager may now hold a partly written table; writing it again is safe",
                         "the table was written but not verified; 'tevra-cli verify FILE' "
                         "checks it")) {
        return trace.finish(s.endEvent(false, kExitFailed));
    }
    // after is set only once the write is verified; a failed write records no after table.
    s.event->after = table;
    return trace.finish(s.endEvent(true, kExitSuccess));
}

int runVerify(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, "Compare the pager on the board with FILE.", &a, &status)) {
        return status;
    }
    std::vector<KeptFile> kept = historyFiles(a.history);
    kept.push_back({pathArg(a.file), "FILE itself"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("verify", kept, &status)) return status;
    PagerTable table;
    // FILE is loaded before the trace is opened and the board is searched.
    if (!loadTable(a.file, &table, &status)) return status;
    if (!trace.open(&status)) return status;
    BoardSession s(a.kind, a.timings, trace.get(), a.history);
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Verify);
    // A fresh session: the flag is clear, so a verify that finds no difference leaves it so.
    s.link->verify(table, 0, TableBound, s.view);
    s.view.endLine();
    // No failure means the pager matches FILE: the event records FILE as what the pager holds.
    if (!s.link->transferFailed()) {
        s.link->transferFinished();
        s.event->after = table;
        return trace.finish(s.endEvent(true, kExitSuccess));
    }
    // A read that failed is no verdict on the pager.
    if (s.boxes.last != kMsgVerifyError) {
        s.link->transferFinished();
        return trace.finish(s.endEvent(false, kExitFailed));
    }
    // The verify stops at the first difference; the whole pager tells where and how many.
    PagerTable pager;
    bool read = false;
    // quiet is set only around the second read and cleared before anything is shown.
    s.boxes.quiet = true;
    s.link->readAll(
        0, TableBound, pager, [&] { read = true; }, s.view);
    s.boxes.quiet = false;
    s.link->transferFinished();
    s.view.endLine();
    if (s.link->transferFailed() || !read) {
        // The reason is taken before endEvent, which releases the boxes.
        const std::string why = s.boxes.last;
        // Still kExitDiffers: the first verify did find a difference, even though the second read
        // failed.
        s.endEvent(false, kExitDiffers);
        fail(QString::fromStdString("the pager could not be read again to say where it differs: " +
                                    why));
        return trace.finish(kExitDiffers);
    }
    // What the pager holds, as far as a second read tells.
    s.event->before = pager;
    // Recorded as failed with the pager's second read as before; FILE is not recorded as after.
    s.endEvent(false, kExitDiffers);
    // An empty report means the two tables match on the second read, which is told as a difference
    // that did not repeat.
    const std::string report = verifyDifferenceReport(pager, table);
    if (report.empty()) {
        fail("read again, the pager matches FILE: the difference did not repeat");
    }
    std::fputs(report.c_str(), stdout);
    return trace.finish(kExitDiffers);
}

}  // namespace tevra::cli
