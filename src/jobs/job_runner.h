#pragma once

// The one engine under every front end of a job (`tevra-cli job run`, `job lane`, the station's
// window): a job opened and checked against its history, the row loop's steps over an abstract
// board (take a row, write it, read it back, record the attempt, give the row back when it could
// not be recorded), the ride through a lost history server with its spool, and the report. The
// front ends only present what it tells them.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_event.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_board.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/job_report.h"
#include "jobs/job_spool.h"

namespace tevra::jobs {

// Why a history location cannot keep a job's progress: it is off, or the system names no data
// folder for the default file. The one place that decides it.
enum class HistoryAbsence : std::uint8_t { None, Off, NoDataFolder };
HistoryAbsence historyAbsence(const HistoryLocation& where);

// A job checked whole: the plan's problems and the capcodes the history shows on other pagers.
struct JobCheck {
    std::vector<JobProblem> problems;
    // The history's duplicates that allowReused let through, to be listed.
    std::vector<JobProblem> letThrough;
};

// Every problem of `plan` and, when `progress` is given, of its history. nullopt with `why`
// when the history could not be read.
std::optional<JobCheck> checkJob(const JobPlan& plan, JobProgress* progress, bool allowReused,
                                 QString* why);

// Whether a plan is too broken to be made at all (no identity, or no row and problems).
inline bool cannotBeMade(const JobPlan& plan) {
    return plan.id.isEmpty() || (plan.rows.empty() && !plan.problems.empty());
}

// A job opened to be written: read whole, checked against its history and entered there.
struct OpenedJob {
    JobPlan plan;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<JobProgress> progress;
    std::vector<JobProblem> letThrough;
};

// The step at which opening a job stopped, with what the front end words.
struct JobRefusal {
    enum class Step : std::uint8_t {
        None,
        CannotMake,  // problems: why the plan cannot be made
        Stopped,     // the caller's own check, after the plan was made, said no
        HistoryOff,
        NoDataFolder,
        CannotOpenHistory,  // why
        CannotReadHistory,  // why
        Problems,           // problems
        CannotRegister,     // why
    };
    Step step = Step::None;
    std::vector<JobProblem> problems;
    std::vector<JobProblem> letThrough;  // listed even when the job is refused
    QString why;
};

// Reads `job` whole, checks it against the history at `where` and enters it there under
// `registeredAs` (the job file as the front end names it). `afterPlan` runs once the plan is
// made, before the history is touched; false from it stops with Step::Stopped. False with
// `refusal` when the job is not to be written.
bool openJob(const std::filesystem::path& job, const QString& registeredAs,
             const HistoryLocation& where, bool allowReused, OpenedJob* out, JobRefusal* refusal,
             const std::function<bool(const JobPlan&)>& afterPlan = {});

// The history event of one write and verify of `row` by `claim`: the row's table when it
// passed.
HistoryEvent attemptEvent(const JobBoard::Outcome& o, const RunnerClaim& claim, const JobRow& row,
                          const QString& program);

// Carries a run through the loss of the history's server: the attempt in hand is kept in the
// local spool, no new row is taken, and the run waits, trying again every few seconds, until
// the server is back and the spool is sent.
class ServerOutage {
  public:
    // `say` gets each line the outage has to tell; `poll` runs every 100 ms while it waits
    // (events, and a signal that stops the program).
    ServerOutage(HistoryStore& store, JobProgress& progress,
                 std::function<void(const std::string&)> say, std::function<void()> poll);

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
    // Sends what an earlier run left in the spool for this server, and names what waits for
    // another; false with `why` when it could not.
    bool sendWaiting(QString* why);
    // How many pagers wait in this machine's spool for this server, of every run and lane of
    // this user.
    int kept();
    // Says the server is away, then waits until it is back and the spool is sent.
    void waitForServer(const QString& cause);

  private:
    bool openSpool(QString* why);
    // Says how many attempts wait in the spool for other servers, and which.
    void nameOthers();

    HistoryStore& store_;
    JobProgress& progress_;
    std::function<void(const std::string&)> say_;
    std::function<void()> poll_;
    std::unique_ptr<JobSpool> spool_;
};

// The row loop's steps, for one runner (one board of one station) of an opened job.
class JobRunner {
  public:
    struct Options {
        QString program;  // the program the events name
        bool allowReused = false;
        // The outage's lines, and what runs while it waits (see ServerOutage).
        std::function<void(const std::string&)> say;
        std::function<void()> poll;
    };
    JobRunner(OpenedJob& job, JobBoard& board, RunnerClaim claim, Options options);

    // What a runner does before its first row: sends what an earlier run left in the spool,
    // then gives back the rows that runners of this station left taken when they died (they
    // are written again). False with `why`; `spoolFailed` tells which of the two failed.
    bool start(bool* spoolFailed, QString* why);

    // How a step that asks the history came out.
    enum class Asked : std::uint8_t {
        Ok,
        ServerLost,  // wait for it (waitForServer), then ask again
        Failed,      // the history could not be read or written: `why`
    };

    // The row a take from `fromRow` would get now, without taking it (0: none).
    Asked peek(int fromRow, int* row, QString* why);

    // What became of a take.
    struct Row {
        enum class Kind : std::uint8_t {
            None,         // no row is open
            Moved,        // `exact`, and another row came first: it was given back
            Stopped,      // the front end's `claimed` said no: the row was given back
            Written,      // written, read back or not, and recorded (or spooled)
            NotRecorded,  // written, but neither recorded nor spooled: given back; `why`
        };
        Kind kind = Kind::None;
        int row = 0;
        JobBoard::Outcome outcome;
        bool spooled = false;  // kept in the spool: the server is lost (`why`)
        QString why;
    };
    // Takes the first open row from `fromRow` (`exact`: only if that is `fromRow`), tells
    // `claimed`, writes and verifies it, and records the attempt, kept in the spool while the
    // server is away. `written` runs between the board and the record.
    Asked take(int fromRow, bool exact, Row* row, QString* why,
               const std::function<bool(int row)>& claimed = {},
               const std::function<void(int row)>& written = {});

    // Gives a row back untried.
    bool release(int row, QString* why);
    // Rides out a lost server (ServerOutage::waitForServer).
    void waitForServer(const QString& cause) { outage_.waitForServer(cause); }
    int kept() { return outage_.kept(); }

    const RunnerClaim& claim() const { return claim_; }
    const JobPlan& plan() const { return job_.plan; }
    JobProgress& progress() { return *job_.progress; }
    const HistoryStore& store() const { return *job_.store; }

  private:
    OpenedJob& job_;
    JobBoard& board_;
    RunnerClaim claim_;
    Options options_;
    ServerOutage outage_;
    std::int64_t claimTimeoutMs_;
};

// The job's report as its history has it now. nullopt with `why` when it cannot be read.
std::optional<JobReport> loadJobReport(const JobPlan& plan, JobProgress& progress, QString* why);

}  // namespace tevra::jobs
