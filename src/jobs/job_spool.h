#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "history/history_event.h"

namespace tevra {
class HistoryStore;
}

namespace tevra::jobs {

class JobProgress;

// Where a station keeps the attempts it wrote while the history's server was away: a SQLite
// file beside the user's history, sent to the server in the order they were written once it
// is back. Each attempt carries its event's own uuid, so one that reached the server before
// the connection broke is never recorded twice, and the server it was meant for, so it is
// sent there and nowhere else. A spool is opened for one server (its URL as messages show
// it, or a history file's path); the attempts kept for another stay where they are.
class JobSpool {
  public:
    // $XDG_DATA_HOME/tevra/spool.sqlite; empty when the system names no data folder.
    static QString defaultPath();

    // The attempts another server's runs kept: its URL and how many. An empty URL: attempts
    // an earlier version kept without noting their server, which are never sent.
    struct Elsewhere {
        QString server;
        int count = 0;
    };

    static std::unique_ptr<JobSpool> open(const QString& path, const QString& server, QString* why);
    ~JobSpool();
    JobSpool(const JobSpool&) = delete;
    JobSpool& operator=(const JobSpool&) = delete;

    // Keeps the attempt, its tables with it, on the disk before it answers true.
    bool add(HistoryEvent event, const QString& jobId, int row, const QString& runner,
             const std::vector<std::int64_t>& unique, bool allowReused, QString* why);
    // How many attempts wait for this server.
    std::optional<int> waiting(QString* why);
    // The attempts that wait for other servers, oldest first.
    std::optional<std::vector<Elsewhere>> elsewhere(QString* why);
    // Sends every attempt waiting for this server to `progress`'s server, oldest first, and
    // forgets each once the server has it. An attempt the server refuses as the job's (its
    // row was taken over meanwhile, a capcode another pager took) is recorded as an event
    // alone, so the history still shows the pager. False with `why` when the server went away
    // again: the rest waits.
    bool sendTo(HistoryStore& server, JobProgress& progress, int* sent, QString* why);
    const QString& path() const { return path_; }

  private:
    JobSpool(std::unique_ptr<HistoryStore> store, QString path, QString server);

    std::unique_ptr<HistoryStore> store_;
    QString path_;
    QString server_;
};

}  // namespace tevra::jobs
