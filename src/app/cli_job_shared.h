#pragma once

// What the job verbs share: the job read whole and checked against the history, and the
// event a written row is recorded with. `job run` and the station's lanes go through these.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_job_board.h"
#include "history/history_event.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/job_spool.h"

namespace tevra::cli {

QCommandLineOption historyOption();
QCommandLineOption allowReusedOption();
QString jobDescription(const char* what);
// A text from the command line as a message shows it.
std::string shown(const QString& s);
// Prints `line` on stdout at once.
void out(const std::string& line);
void printProblems(const std::vector<jobs::JobProblem>& problems);
HistoryLocation historyOf(const QCommandLineParser& p);
std::string problemCount(std::size_t n);
// The one JOB argument, after the options of `p`. False when the command ends here.
bool parseJobCommand(QCommandLineParser& p, const QStringList& args, QString* job, int* status);
// The job read whole; false after printing what stops it from being made at all.
bool loadPlan(const QString& job, jobs::JobPlan* plan, int* status);
std::unique_ptr<HistoryStore> openStore(const HistoryLocation& where, HistoryStore::Open mode,
                                        int* status);

struct PreparedJob {
    jobs::JobPlan plan;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<jobs::JobProgress> progress;
};

// The files a job command must not write: the job file and, with `plan`, its template and
// manifest; the history at `where`.
std::vector<KeptFile> jobKeptFiles(const QString& job, const jobs::JobPlan* plan,
                                   const HistoryLocation& where);

// Reads `job` whole, checks it against the history at `where` and enters it there. The trace
// LOG of `command` (empty: none) that would replace a file of the job or the history is a
// usage error, found before the history is touched. False after printing every problem;
// `status` then holds the exit status.
bool prepareJob(const QString& command, const QString& job, const QString& trace,
                const HistoryLocation& where, bool allowReused, PreparedJob* out, int* status);

// The history event of one write and verify of `row` by `claim`: the row's table when it
// passed.
HistoryEvent attemptEvent(const jobs::JobBoard::Outcome& o, const jobs::RunnerClaim& claim,
                          const jobs::JobRow& row, const QString& program);

// Carries a run through the loss of the history's server: the attempt in hand is kept in the
// local spool, no new row is taken, and the run waits, trying again every few seconds, until
// the server is back and the spool is sent.
class ServerOutage {
  public:
    ServerOutage(HistoryStore& store, jobs::JobProgress& progress,
                 std::function<void(const std::string&)> say)
        : store_(store), progress_(progress), say_(std::move(say)) {}

    // Whether the failure that was just seen is the server's absence.
    bool serverLost() { return store_.isServer() && !store_.reachable(); }
    // Keeps the attempt in the spool; false with `why` when even that fails.
    bool spool(const HistoryEvent& event, const QString& jobId, int row, const QString& runner,
               const std::vector<std::int64_t>& unique, bool allowReused, QString* why);
    // Records the attempt; with the server lost, keeps it in the spool instead (`spooled`,
    // `why` then saying what was lost). False with `why` when it is neither.
    bool record(HistoryEvent& event, const QString& jobId, int row, const QString& runner,
                const std::vector<std::int64_t>& unique, bool allowReused, bool* spooled,
                QString* why);
    // Sends what an earlier run against this server left in the spool, and names the pagers
    // that wait there for another; false with `why` when it could not.
    bool sendWaiting(QString* why);
    // How many pagers wait in this machine's spool for this server, of every run and lane of
    // this user.
    int kept();
    // Says the server is away, then waits until it is back and the spool is sent.
    void waitForServer(const QString& cause);

  private:
    bool openSpool(QString* why);
    // Says, for each other server, how many pagers wait in the spool for it.
    void nameOthers();

    HistoryStore& store_;
    jobs::JobProgress& progress_;
    std::function<void(const std::string&)> say_;
    std::unique_ptr<jobs::JobSpool> spool_;
};

}  // namespace tevra::cli
