// The history verbs about one event: show it with its table and what changed, restore its
// table to a file, and compare two tables (files or events) field by field.
#include <QCommandLineParser>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/cli_commands.h"
#include "app/cli_history_shared.h"
#include "files/table_file.h"
#include "history/history_store.h"
#include "keys/table_diff.h"

namespace tevra::cli {

using keys::tableDifferences;
using keys::writeDifferences;
using keys::writeTableListing;

namespace history {

namespace {

// The event ID as the argument gives it ("42" or "@42").
std::optional<std::int64_t> eventId(QString text) {
    // Strips one leading "@", so "@42" and "42" are the same event, while "@@42" fails to parse.
    if (text.startsWith('@')) text.remove(0, 1);
    const auto id = parseWhole(text);
    // Event 0 is refused along with negatives and non-numbers.
    if (!id || *id == 0) return std::nullopt;
    return id;
}

// Event `id` with its tables; prints why not and sets `status` when there is none.
std::optional<HistoryEvent> loadEvent(HistoryStore& store, std::int64_t id, int* status) {
    QString why;
    auto e = store.event(id, &why);
    if (!e) {
        *status =
            fail(why.isEmpty() ? QString("no event %1 in the history %2").arg(id).arg(store.path())
                               : QString("cannot read event %1: %2").arg(id).arg(why));
    }
    return e;
}

}  // namespace

int runHistoryShow(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "Show event ID of the history: who did what to which pager and how it came out, the "
        "table the pager held after it as 'dump' prints it, and what changed against the same "
        "pager's previous event (the one that left the table this event found, else the last "
        "one with the same first capcode). The password is hidden unless --show-password.");
    p.addPositionalArgument("ID", "the event's number, as 'tevra-cli history' lists it");
    p.addOption({"show-password", "show the pager password"});
    p.addOption(historyOption(HistoryUse::Look));
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (p.positionalArguments().size() != 1) return usageError("history show: takes one ID");
    const auto id = eventId(p.positionalArguments().first());
    if (!id) return usageError("history show: ID is an event's number");
    const auto store = openHistory(p, &status);
    if (!store) return status;
    const auto e = loadEvent(*store, *id, &status);
    if (!e) return status;
    const bool showPassword = p.isSet("show-password");
    // Collects the output in a string stream. On the error path below, the lines gathered so far
    // are still printed before the failure message.
    std::ostringstream out;
    auto line = [&](const char* key, const QString& value) {
        out << key << ": " << value.toStdString() << '\n';
    };
    line("event", QString::number(e->id));
    line("uuid", shown(e->uuid));
    line("time", utcText(e->atMs, true));
    line("duration", QString("%1 ms").arg(e->durationMs));
    line("station", shown(e->station));
    line("operator", shown(e->operatorName));
    line("program", shown(e->program));
    line("board", boardText(*e));
    line("operation", operationText(e->operation));
    line("result", QString("%1 (%2)").arg(e->success ? "success" : "failed", resultText(*e)));
    const QString capcodes = capcodeText(*e, ", ");
    line("capcodes", capcodes.isEmpty() ? QString("-") : capcodes);
    line("before", e->beforeHash.isEmpty() ? QString("-") : "sha256 " + shown(e->beforeHash));
    line("after", e->afterHash.isEmpty() ? QString("-") : "sha256 " + shown(e->afterHash));
    // An event that left no table gets only its header lines and still exits with success.
    if (!e->after) {
        out << "\nno table after this event\n";
        std::cout << out.str();
        return kExitSuccess;
    }
    out << "\ntable after:\n";
    writeTableListing(out, *e->after, showPassword);
    QString why;
    // A lookup failure is reported through why. An empty optional alone means there is no earlier
    // event, so why is checked first.
    const auto previous = store->previousOfSamePager(*e, &why);
    if (!why.isEmpty()) {
        std::cout << out.str();
        return fail(QString("cannot find the pager's previous event: %1").arg(why));
    }
    if (!previous) {
        out << "\nno earlier event of this pager\n";
    } else {
        // Compares old to new: the previous event's table after against this event's table after.
        const auto changes = tableDifferences(*previous->after, *e->after);
        out << "\nchanges since event " << previous->id << ":" << (changes.empty() ? " none" : "")
            << '\n';
        writeDifferences(out, changes, showPassword);
    }
    std::cout << out.str();
    return kExitSuccess;
}

int runHistoryRestore(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QString("Save the table event ID left in the pager (what was read, or written and "
                "verified) into the table file OUT.\n") +
        kSaveHelp);
    p.addPositionalArgument("ID", "the event's number, as 'tevra-cli history' lists it");
    p.addPositionalArgument("OUT", "the table file to write");
    p.addOption(historyOption(HistoryUse::Look));
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (p.positionalArguments().size() != 2) {
        return usageError("history restore: takes ID and OUT");
    }
    const auto id = eventId(p.positionalArguments().first());
    if (!id) return usageError("history restore: ID is an event's number");
    const QString file = p.positionalArguments().at(1);
    if (file.isEmpty()) return usageError("history restore: OUT needs a file name");
    // Checks OUT against the history's own files, before the history is opened. On false, status
    // holds the exit code.
    if (!notKept("history restore", "OUT", file, historyFiles(historyOf(p)), &status)) {
        return status;
    }
    const auto store = openHistory(p, &status);
    if (!store) return status;
    const auto e = loadEvent(*store, *id, &status);
    if (!e) return status;
    // An event with no table after is an error here, unlike show, which prints the header and
    // exits with success.
    if (!e->after) {
        return fail(QString("event %1 left no table: the %2 failed")
                        .arg(e->id)
                        .arg(operationText(e->operation)));
    }
    const FileStatus saved = writeTableFile(pathArg(file), *e->after);
    if (!saved.ok()) {
        return fail(QString("cannot write %1: %2").arg(file, QString::fromStdString(saved.reason)));
    }
    return kExitSuccess;
}

}  // namespace history

using namespace history;

int runDiff(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "Compare two tables field by field: each of A and B is a table file or @ID, the table "
        "event ID of the history left in the pager. Prints every setting that differs, one "
        "'key: A -> B' line each, by the names dump and edit use; bytes no setting shows are "
        "compared as dump's rows of bytes. A changed password shows as 'password: changed' "
        "unless --show-password. Exit status 0 when the tables are equal, 3 when they differ.");
    p.addPositionalArgument("A", "a table file or @ID");
    p.addPositionalArgument("B", "a table file or @ID");
    p.addOption({"show-password", "show the pager password"});
    p.addOption(historyOption(HistoryUse::Look));
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (p.positionalArguments().size() != 2) return usageError("diff: takes A and B");
    // The store is opened only at the first @ID argument and reused for the second, so two file
    // arguments never touch the history.
    std::unique_ptr<HistoryStore> store;
    PagerTable tables[2];
    for (int i = 0; i < 2; ++i) {
        const QString arg = p.positionalArguments().at(i);
        if (!arg.startsWith('@')) {
            // tables[0] holds A and tables[1] holds B.
            const TableFileRead r = readTableFile(pathArg(arg), tables[i]);
            if (!r.ok()) {
                return fail(QString("cannot read %1: %2")
                                .arg(arg, QString::fromStdString(r.status.reason)));
            }
            // A read that succeeds still fails unless the file is exactly kTableSize bytes.
            if (r.fileSize != kTableSize) {
                return fail(QString("%1 is %2 bytes long, a table file is %3")
                                .arg(arg)
                                .arg(r.fileSize)
                                .arg(kTableSize));
            }
            continue;
        }
        const auto id = eventId(arg);
        if (!id) return usageError(QString("diff: %1 is no @ID of an event").arg(arg));
        // Opens the store inside the condition. A failed open returns the status that openHistory
        // set.
        if (!store && !(store = openHistory(p, &status))) return status;
        const auto e = loadEvent(*store, *id, &status);
        if (!e) return status;
        if (!e->after) {
            return fail(QString("event %1 left no table: the %2 failed")
                            .arg(e->id)
                            .arg(operationText(e->operation)));
        }
        tables[i] = *e->after;
    }
    const auto changes = tableDifferences(tables[0], tables[1]);
    writeDifferences(std::cout, changes, p.isSet("show-password"));
    std::cout.flush();
    // The exit code comes from a whole-table comparison: kExitSuccess when the tables are equal,
    // otherwise kExitDiffers (3 in the help text).
    return tables[0] == tables[1] ? kExitSuccess : kExitDiffers;
}

}  // namespace tevra::cli
