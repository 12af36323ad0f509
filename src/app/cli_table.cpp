/*
 * Implements two table commands that each take one FILE. `factory` writes the factory table image
 * to FILE, refusing a path that is the pager history. `dump` reads FILE, prints the bytes it got
 * as name: value lines, and then fails when the file is shorter or longer than kTableSize. Even a
 * wrong-sized file is printed first, so its readable part is still shown.
 */
#include <QCommandLineParser>

#include <iostream>

#include "app/cli_commands.h"
#include "files/table_file.h"
#include "history/history_recorder.h"
#include "keys/table_dump.h"
#include "table/factory.h"

namespace tevra::cli {

using keys::dumpTable;

namespace {

// Parses `args` (command name first) with one positional FILE. Returns the file, or an
// empty string after printing what went wrong.
bool parseOneFile(const QStringList& args, const QString& description, QString* file, int* status) {
    QCommandLineParser p;
    p.setApplicationDescription(description);
    // A fresh parser per call; on failure, parseFileCommand leaves the exit status in `status`.
    return parseFileCommand(p, args, file, status);
}

}  // namespace

int runFactory(const QStringList& args) {
    QString file;
    int status = 0;
    if (!parseOneFile(args, QString("Write the factory table (912 bytes) to FILE.\n") + kSaveHelp,
                      &file, &status)) {
        return status;
    }
    // Overwriting the history file with a table would destroy it, so that path is a usage error.
    if (!notKept("factory", "FILE", file, historyFiles(historyLocation()), &status)) return status;
    const FileStatus saved = writeTableFile(pathArg(file), factoryImage());
    if (!saved.ok()) {
        return fail(QString("cannot write %1: %2").arg(file, QString::fromStdString(saved.reason)));
    }
    return kExitSuccess;
}

int runDump(const QStringList& args) {
    QString file;
    int status = 0;
    if (!parseOneFile(args, "Print the table in FILE as 'name: value' lines.", &file, &status)) {
        return status;
    }
    PagerTable table;
    const TableFileRead r = readTableFile(pathArg(file), table);
    if (!r.ok()) {
        return fail(
            QString("cannot read %1: %2").arg(file, QString::fromStdString(r.status.reason)));
    }
    // The dump is printed before the size check, and only for `bytesRead` bytes, so a short file
    // still shows what it holds.
    dumpTable(std::cout, table, r.bytesRead);
    std::cout.flush();
    // A size mismatch still exits with failure, after the output has been flushed.
    if (r.fileSize < kTableSize) {
        return fail(QString("%1 is %2 bytes long, a table file is %3; bytes %2 to %4 are missing")
                        .arg(file)
                        .arg(r.fileSize)
                        .arg(kTableSize)
                        .arg(TableBound));
    }
    if (r.fileSize > kTableSize) {
        return fail(QString("%1 is %2 bytes long, a table file is %3; the bytes after %4 were "
                            "not shown")
                        .arg(file)
                        .arg(r.fileSize)
                        .arg(kTableSize)
                        .arg(TableBound));
    }
    return kExitSuccess;
}

}  // namespace tevra::cli
