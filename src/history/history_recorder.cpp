/*
 * Turns the TEVRA_HISTORY and TEVRA_STATION settings into a history location and a station name,
 * finds the operator's account, and records events through HistoryStore. HistoryRecorder keeps a
 * HistoryLocation; record fills the event's missing identity fields, then opens a store for that
 * one event and has it write the event. The station setting is checked on each record, so an
 * unusable name stops recording instead of being stored.
 */
#include "history/history_recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <vector>

#include "history/history_store.h"

namespace tevra {

QString defaultHistoryPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty path tells the caller there is no default; record then refuses before opening
    // anything.
    if (folder.isEmpty()) return {};
    return folder + "/tevra/history.sqlite";
}

HistoryLocation historyLocationFrom(const QString& setting) {
    HistoryLocation where;
    if (setting == QLatin1String(kHistoryOff)) {
        where.off = true;
    } else if (isServerUrl(setting)) {
        QString why;
        where.server = parseServerUrl(setting, &why);
        // An unreadable URL leaves server empty but sets problem, which isServer still counts as a
        // server, so it is never taken for a file path.
        if (!where.server) where.problem = why;
    } else {
        where.path = setting.isEmpty() ? defaultHistoryPath() : setting;
    }
    return where;
}

QString HistoryLocation::shown() const {
    if (server) return server->shown();
    // A URL that could not be read may hold a password: never shown back.
    if (!problem.isEmpty()) return "on the server the URL names";
    return path;
}

HistoryLocation historyLocation() {
    return historyLocationFrom(qEnvironmentVariable(kHistoryEnvironment));
}

std::vector<KeptFile> historyFiles(const HistoryLocation& where) {
    if (where.off || where.isServer() || where.path.isEmpty()) return {};
    // The -wal and -shm names are the path with the suffix appended, e.g. history.sqlite-wal.
    const std::string file = QFile::encodeName(where.path).toStdString();
    return {{file, "the history file in use"},
            {file + "-wal", "the -wal file of the history in use"},
            {file + "-shm", "the -shm file of the history in use"}};
}

QString stationName() {
    const QString set = qEnvironmentVariable(kStationEnvironment);
    return set.isEmpty() ? QSysInfo::machineHostName() : set;
}

QString stationNameProblem(const QString& name) {
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // C0 controls below 0x20 and C1 controls 0x7F to 0x9F; e.g. U+009B encodes in UTF-8 as C2
        // 9B and is reported as \xC2\x9B.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            // Its bytes as messages show them, \x1B or \xC2\x9B.
            QString bytes;
            for (const char b : QString(c).toUtf8()) {
                bytes += "\\x" + QString::number(static_cast<unsigned char>(b), 16)
                                     .toUpper()
                                     .rightJustified(2, '0');
            }
            return "it holds the control character " + bytes;
        }
    }
    return {};
}

QString stationSettingProblem() {
    const QString why = stationNameProblem(qEnvironmentVariable(kStationEnvironment));
    if (why.isEmpty()) return {};
    return QString("%1 is no station name: %2").arg(QLatin1String(kStationEnvironment), why);
}

QString operatorLoginName() {
    // The account the program runs as: getlogin() needs a terminal.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes is used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    const QString user = qEnvironmentVariable("USER");
    // Without a passwd entry, $USER is used, then the numeric uid.
    return user.isEmpty() ? QString::number(::getuid()) : user;
}

HistoryRecorder::HistoryRecorder(QString program, HistoryLocation where)
    : program_(std::move(program)), where_(std::move(where)) {}

std::optional<QString> HistoryRecorder::record(HistoryEvent& event) const {
    if (where_.off) return std::nullopt;
    // The uuid is written into the caller's event, so a retry of the same event keeps it and the
    // store's ON CONFLICT (uuid) records it once.
    if (event.uuid.isEmpty()) event.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (event.station.isEmpty()) {
        // Only an empty station takes the setting, and only after it passes the check; a station
        // already set is not checked here.
        if (const QString why = stationSettingProblem(); !why.isEmpty()) return why;
        event.station = stationName();
    }
    if (event.operatorName.isEmpty()) event.operatorName = operatorLoginName();
    if (event.program.isEmpty()) event.program = program_;
    if (!where_.isServer() && where_.path.isEmpty()) {
        return QString("the system names no data folder for it");
    }
    QString why;
    // The store lives for this one event and closes when it goes out of scope at return.
    const auto store = HistoryStore::open(where_, &why);
    if (!store || !store->record(event, &why)) return why;
    return std::nullopt;
}

}  // namespace tevra
