#include "history/history_recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <vector>

#include "history/history_store.h"

namespace tevra {

QString defaultHistoryPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) return {};
    return folder + "/tevra/history.sqlite";
}

HistoryLocation historyLocationFrom(const QString& setting) {
    if (setting == QLatin1String(kHistoryOff)) return {true, {}};
    if (!setting.isEmpty()) return {false, setting};
    return {false, defaultHistoryPath()};
}

HistoryLocation historyLocation() {
    return historyLocationFrom(qEnvironmentVariable(kHistoryEnvironment));
}

QString stationName() {
    const QString set = qEnvironmentVariable(kStationEnvironment);
    return set.isEmpty() ? QSysInfo::machineHostName() : set;
}

QString operatorLoginName() {
    // The account the program runs as: getlogin() needs a terminal.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::getuid()) : user;
}

HistoryRecorder::HistoryRecorder(QString program, HistoryLocation where)
    : program_(std::move(program)), where_(std::move(where)) {}

std::optional<QString> HistoryRecorder::record(HistoryEvent& event) const {
    if (where_.off) return std::nullopt;
    if (event.uuid.isEmpty()) event.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (event.station.isEmpty()) event.station = stationName();
    if (event.operatorName.isEmpty()) event.operatorName = operatorLoginName();
    if (event.program.isEmpty()) event.program = program_;
    if (where_.path.isEmpty()) return QString("the system names no data folder for it");
    QString why;
    const auto store = HistoryStore::openFile(where_.path, &why);
    if (!store || !store->record(event, &why)) return why;
    return std::nullopt;
}

}  // namespace tevra
