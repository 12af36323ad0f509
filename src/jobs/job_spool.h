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
// the connection broke is never recorded twice.
class JobSpool {
  public:
    // $XDG_DATA_HOME/tevra/spool.sqlite; empty when the system names no data folder.
    static QString defaultPath();

    static std::unique_ptr<JobSpool> open(const QString& path, QString* why);
    ~JobSpool();
    JobSpool(const JobSpool&) = delete;
    JobSpool& operator=(const JobSpool&) = delete;

    // Keeps the attempt, its tables with it, on the disk before it answers true.
    bool add(HistoryEvent event, const QString& jobId, int row, const QString& runner,
             const std::vector<std::int64_t>& unique, bool allowReused, QString* why);
    // How many attempts wait.
    std::optional<int> waiting(QString* why);
    // Sends every waiting attempt to `progress`'s server, oldest first, and forgets each once
    // the server has it. An attempt the server refuses as the job's (its row was taken over
    // meanwhile, a capcode another pager took) is recorded as an event alone, so the history
    // still shows the pager. False with `why` when the server went away again: the rest waits.
    bool sendTo(HistoryStore& server, JobProgress& progress, int* sent, QString* why);
    const QString& path() const { return path_; }

  private:
    JobSpool(std::unique_ptr<HistoryStore> store, QString path);

    std::unique_ptr<HistoryStore> store_;
    QString path_;
};

}  // namespace tevra::jobs
