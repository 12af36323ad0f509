#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "files/safe_file.h"
#include "history/history_event.h"
#include "history/server_url.h"

namespace tevra {

// TEVRA_HISTORY names the history of every program: a file, a PostgreSQL server's URL, or
// "off" to record nothing.
inline constexpr char kHistoryEnvironment[] = "TEVRA_HISTORY";
inline constexpr char kHistoryOff[] = "off";
// TEVRA_STATION names the station in the events; the host name when unset.
inline constexpr char kStationEnvironment[] = "TEVRA_STATION";

// Where the history is kept: a file, a server, or nowhere.
struct HistoryLocation {
    bool off = false;
    QString path;                     // the file, when no server
    std::optional<ServerUrl> server;  // the server, when the setting is its URL
    QString problem;                  // why a URL that was given cannot be used

    static HistoryLocation nowhere() {
        HistoryLocation w;
        w.off = true;
        return w;
    }
    bool isServer() const { return server.has_value() || !problem.isEmpty(); }
    // The file, or the server's URL without anything secret; for a URL that cannot be used,
    // "on the server the URL names", to follow "the history" in a message.
    QString shown() const;
};

// history.sqlite in the tevra folder of the user's data folder ($XDG_DATA_HOME/tevra/), one
// file for every program of the user; empty when the system names no such folder.
QString defaultHistoryPath();
// `setting` as TEVRA_HISTORY or tevra-cli --history give it: "off", a file, a server's URL
// (postgresql://...), or empty for the default.
HistoryLocation historyLocationFrom(const QString& setting);
// From TEVRA_HISTORY.
HistoryLocation historyLocation();

// The history file of `where` and the -wal and -shm files the database keeps beside it: no
// command may write over them. None for a server or when the history is off.
std::vector<KeptFile> historyFiles(const HistoryLocation& where);

// The station and operator an event carries.
QString stationName();
QString operatorLoginName();
// Why `name` cannot name a station, empty when it can: a control character would reach the
// terminal of everyone who lists the history.
QString stationNameProblem(const QString& name);
// The same for TEVRA_STATION, as a whole message; empty when it is unset or usable.
QString stationSettingProblem();

// Records the events of one program: each event in the history file of its location, which
// is opened for the event and closed again, so several programs share it and a file that
// was not usable once is tried afresh the next time.
class HistoryRecorder {
  public:
    explicit HistoryRecorder(QString program, HistoryLocation where = historyLocation());

    const HistoryLocation& location() const { return where_; }
    void setLocation(HistoryLocation where) { where_ = std::move(where); }

    // Fills the uuid, station, operator and program where they are empty, then records the
    // event. nullopt once it is on the disk (or the history is off); else why it is not (a
    // station name that is refused among the reasons).
    std::optional<QString> record(HistoryEvent& event) const;

  private:
    QString program_;
    HistoryLocation where_;
};

}  // namespace tevra
