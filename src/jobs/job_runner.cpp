/*
 * Implements the job engine: opening a job against its history, the take, write and record step
 * for each row, and riding out a lost history server. openJob loads and checks the plan, opens the
 * history and registers the job, filling an OpenedJob. JobRunner and its ServerOutage then hold
 * that job's store and progress by reference. Each take claims a row, writes it through the board
 * and records the attempt through ServerOutage, which falls back to the local spool when the
 * server cannot be reached. waitForServer loops until the server answers and the spool has been
 * sent.
 */
#include "jobs/job_runner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "jobs/job_check.h"
#include "keys/shown_input.h"

namespace tevra::jobs {

namespace {

// Outside text (a server's message, a URL, a path) as the messages show it.
std::string shown(const QString& s) {
    return keys::shownInput(s.toStdString(), 0);
}

}  // namespace

HistoryAbsence historyAbsence(const HistoryLocation& where) {
    if (where.off) return HistoryAbsence::Off;
    // A server location needs no local path; a file location with an empty path means no data
    // folder was found.
    if (!where.isServer() && where.path.isEmpty()) return HistoryAbsence::NoDataFolder;
    return HistoryAbsence::None;
}

std::optional<JobCheck> checkJob(const JobPlan& plan, JobProgress* progress, bool allowReused,
                                 QString* why) {
    JobCheck check;
    check.problems = plan.problems;
    // Without progress, only the plan's own problems are returned and the history is not read.
    if (!progress) return check;
    const auto duplicates = historyDuplicates(plan, *progress, why);
    if (!duplicates) return std::nullopt;
    // allowReused moves the history's duplicates from the blocking list into letThrough, so they
    // are listed but do not refuse the job.
    auto& to = allowReused ? check.letThrough : check.problems;
    to.insert(to.end(), duplicates->begin(), duplicates->end());
    return check;
}

bool openJob(const std::filesystem::path& job, const QString& registeredAs,
             const HistoryLocation& where, bool allowReused, OpenedJob* out, JobRefusal* refusal,
             const std::function<bool(const JobPlan&)>& afterPlan) {
    using Step = JobRefusal::Step;
    *refusal = {};
    // Every refusal goes through refuse, which sets the step and returns false. refusal is reset
    // first so that fields from an earlier call do not carry over.
    const auto refuse = [&](Step step) {
        refusal->step = step;
        return false;
    };
    out->plan = loadJob(job);
    if (cannotBeMade(out->plan)) {
        refusal->problems = out->plan.problems;
        return refuse(Step::CannotMake);
    }
    // afterPlan runs before the history check, so a front end can stop after seeing the plan
    // without any history being opened.
    if (afterPlan && !afterPlan(out->plan)) return refuse(Step::Stopped);
    switch (historyAbsence(where)) {
        case HistoryAbsence::Off:
            return refuse(Step::HistoryOff);
        case HistoryAbsence::NoDataFolder:
            return refuse(Step::NoDataFolder);
        case HistoryAbsence::None:
            break;
    }
    out->store = HistoryStore::open(where, &refusal->why, HistoryStore::Open::CreateIfMissing);
    if (!out->store) return refuse(Step::CannotOpenHistory);
    out->progress = std::make_unique<JobProgress>(*out->store);
    auto check = checkJob(out->plan, out->progress.get(), allowReused, &refusal->why);
    if (!check) return refuse(Step::CannotReadHistory);
    // letThrough is copied into both out and refusal before the problems test, so it can be listed
    // even when the job is refused.
    out->letThrough = check->letThrough;
    refusal->letThrough = check->letThrough;
    if (!check->problems.empty()) {
        refusal->problems = std::move(check->problems);
        return refuse(Step::Problems);
    }
    // Registration comes last in this function and is reached only after every earlier check has
    // passed.
    if (!out->progress->registerJob(out->plan.id, QString::fromStdString(out->plan.settings.name),
                                    registeredAs, static_cast<int>(out->plan.rows.size()),
                                    &refusal->why)) {
        return refuse(Step::CannotRegister);
    }
    return true;
}

HistoryEvent attemptEvent(const JobBoard::Outcome& o, const RunnerClaim& claim, const JobRow& row,
                          const QString& program) {
    HistoryEvent e;
    // Each attempt gets a fresh UUID; JobSpool::sendTo later uses it to tell whether the server
    // already holds the event.
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.atMs = o.atMs;
    e.durationMs = o.durationMs;
    e.station = claim.station;
    e.operatorName = operatorLoginName();
    e.program = program;
    e.linkKind = o.linkKind;
    e.port = o.port;
    e.operation = HistoryOperation::Batch;
    e.success = o.passed;
    e.message = QString::fromStdString(o.message);
    // Only a passed attempt carries the row's table as its after state.
    if (o.passed) e.after = row.table;
    return e;
}

ServerOutage::ServerOutage(HistoryStore& store, JobProgress& progress,
                           std::function<void(const std::string&)> say, std::function<void()> poll)
    : store_(store), progress_(progress), say_(std::move(say)), poll_(std::move(poll)) {}

// The spool is opened at most once and then reused. It is tagged with the store's path, so it
// adds, counts and sends rows for this history only.
bool ServerOutage::openSpool(QString* why) {
    // The spool keeps each attempt for the history it was meant for: this store's.
    if (!spool_) spool_ = JobSpool::open(JobSpool::defaultPath(), store_.path(), why);
    return spool_ != nullptr;
}

void ServerOutage::nameOthers() {
    QString why;
    const auto others = spool_->elsewhere(&why);
    // If the spool cannot be read, nothing is said and why is dropped.
    if (!others) return;
    for (const JobSpool::Elsewhere& e : *others) {
        const std::string n = std::to_string(e.count);
        // Sent to no server: nothing tells which one they were meant for.
        if (e.server.isEmpty()) {
            // Rows with an empty or NULL server are counted here but are never matched by sendTo,
            // which selects by server.
            say_(n +
                 (e.count == 1 ? " pager in the spool was kept by an earlier version, which did "
                                 "not note its server; it is not sent: "
                               : " pagers in the spool were kept by an earlier version, which "
                                 "did not note their server; they are not sent: ") +
                 shown(spool_->path()) + "\n");
            continue;
        }
        say_(
            n +
            (e.count == 1 ? " pager in the spool belongs to " : " pagers in the spool belong to ") +
            shown(e.server) + "; run against it to send " + (e.count == 1 ? "it" : "them") + "\n");
    }
}

bool ServerOutage::spool(const HistoryEvent& event, const QString& jobId, int row,
                         const QString& runner, const std::vector<std::int64_t>& unique,
                         bool allowReused, QString* why) {
    // openSpool runs first, so the spool file is opened or created only when an attempt actually
    // has to be kept.
    return openSpool(why) && spool_->add(event, jobId, row, runner, unique, allowReused, why);
}

bool ServerOutage::record(HistoryEvent& event, const QString& jobId, int row, const QString& runner,
                          const std::vector<std::int64_t>& unique, bool allowReused, bool* spooled,
                          QString* why) {
    *spooled = false;
    // Recording in the history comes first. The spool is tried only when that fails and serverLost
    // reports the server away; any other failure returns false with recordAttempt's why.
    if (progress_.recordAttempt(event, jobId, row, runner, unique, allowReused, why)) return true;
    if (!serverLost()) return false;
    // The pager in hand is finished: its record waits in the spool, kept on the disk.
    const QString lost = *why;
    if (!spool(event, jobId, row, runner, unique, allowReused, why)) return false;
    *spooled = true;
    *why = lost;
    return true;
}

bool ServerOutage::sendWaiting(QString* why) {
    // A local history never has anything spooled for it.
    if (!store_.isServer()) return true;
    // Only a spool that exists can hold anything.
    if (!spool_ && !QFileInfo::exists(JobSpool::defaultPath())) return true;
    if (!openSpool(why)) return false;
    // The lanes of a station share one spool and all try when the server is back: one sends,
    // the others then find nothing waiting.
    const QByteArray lockPath = QFile::encodeName(spool_->path() + ".lock");
    // The lock file sits beside the spool. flock with LOCK_EX blocks until no other lane holds it,
    // retrying the wait when a signal interrupts it.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, the send goes ahead without the lock.
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int sent = 0;
    const bool ok = spool_->sendTo(store_, progress_, &sent, why);
    // Closing the descriptor releases the flock for the next lane.
    if (lock >= 0) ::close(lock);
    if (sent > 0) {
        say_(std::to_string(sent) + (sent == 1 ? " pager" : " pagers") +
             " from the spool recorded on the history server\n");
    }
    // Attempts waiting for other servers are named after every send, whether it succeeded or not.
    nameOthers();
    return ok;
}

int ServerOutage::kept() {
    QString why;
    // No spool file means nothing waits, and a spool that cannot be opened or read also counts as
    // 0.
    if (!spool_ && !QFileInfo::exists(JobSpool::defaultPath())) return 0;
    if (!openSpool(&why)) return 0;
    return spool_->waiting(&why).value_or(0);
}

void ServerOutage::waitForServer(const QString& cause) {
    // Only the first line of the cause, cut to 200 characters, is shown.
    say_("the history server cannot be reached (" + shown(cause.section('\n', 0, 0).left(200)) +
         "); no new pager is taken until it is back; trying again every 3 s\n");
    constexpr int kRetryMs = 3000;
    constexpr int kPollMs = 100;
    for (;;) {
        // 30 polls of 100 ms make up each 3 s wait, so poll_ keeps running while the thread
        // sleeps.
        for (int waited = 0; waited < kRetryMs; waited += kPollMs) {
            if (poll_) poll_();
            ::usleep(kPollMs * 1000);
        }
        QString why;
        // A reconnect and a reachability check must both succeed before the spool is sent;
        // otherwise another 3 s wait follows.
        if (!store_.reconnect(&why) || !store_.reachable()) continue;
        // A send that fails because the server is lost again retries silently; any other failure
        // is reported and retried. Either way the run does not return until the spool has been
        // sent.
        if (!sendWaiting(&why)) {
            if (serverLost()) continue;
            say_("the spool could not be sent: " + shown(why.left(200)) + "\n");
            continue;
        }
        say_("the history server is back; going on\n");
        return;
    }
}

// outage_ is declared after options_, so it is built from the moved-in options. The claim timeout
// is converted from seconds to milliseconds in 64 bits.
JobRunner::JobRunner(OpenedJob& job, JobBoard& board, RunnerClaim claim, Options options)
    : job_(job),
      board_(board),
      claim_(std::move(claim)),
      options_(std::move(options)),
      outage_(*job.store, *job.progress, options_.say, options_.poll),
      claimTimeoutMs_(job.plan.settings.claimTimeoutSeconds * 1000LL) {}

bool JobRunner::start(bool* spoolFailed, QString* why) {
    *spoolFailed = !outage_.sendWaiting(why);
    if (*spoolFailed) return false;
    // A runner of this station that was killed leaves its row taken: it is written again.
    return job_.progress->releaseDeadClaims(job_.plan.id, claim_.station, runnerAlive, why)
        .has_value();
}

JobRunner::Asked JobRunner::peek(int fromRow, int* row, QString* why) {
    const auto next = job_.progress->nextOpenRow(
        job_.plan.id, fromRow, QDateTime::currentMSecsSinceEpoch(), claimTimeoutMs_, why);
    if (next) {
        *row = *next;
        return Asked::Ok;
    }
    // A failed query counts as ServerLost only for a server store that is now unreachable;
    // otherwise it is Failed with why.
    return outage_.serverLost() ? Asked::ServerLost : Asked::Failed;
}

JobRunner::Asked JobRunner::take(int fromRow, bool exact, Row* out, QString* why,
                                 const std::function<bool(int)>& claimed,
                                 const std::function<void(int)>& written) {
    using Kind = Row::Kind;
    *out = {};
    const auto taken = job_.progress->claim(
        job_.plan.id, fromRow, claim_, QDateTime::currentMSecsSinceEpoch(), claimTimeoutMs_, why);
    if (!taken) return outage_.serverLost() ? Asked::ServerLost : Asked::Failed;
    out->row = *taken;
    // Row 0 means no open row, and out keeps Kind::None.
    if (*taken == 0) return Asked::Ok;
    // With exact set, a different row is given back at once: asking for 5 and getting 7 releases 7
    // and reports Moved.
    if (exact && *taken != fromRow) {
        // Another runner took it meanwhile: the caller asks again for the next open row.
        out->kind = Kind::Moved;
        return release(*taken, why) ? Asked::Ok : Asked::Failed;
    }
    // The front end's veto releases the row before anything is written, ignoring any failure of
    // that release.
    if (claimed && !claimed(*taken)) {
        QString ignored;
        release(*taken, &ignored);
        out->kind = Kind::Stopped;
        return Asked::Ok;
    }
    // Rows are numbered from 1, so row n is plan.rows[n - 1]; at() throws if the history names a
    // row beyond the plan.
    const JobRow& row = job_.plan.rows.at(static_cast<std::size_t>(*taken - 1));
    out->outcome = board_.writeAndVerify(row.table);
    HistoryEvent e = attemptEvent(out->outcome, claim_, row, options_.program);
    if (written) written(*taken);
    // The attempt is recorded only after the board has written the row. If it is neither recorded
    // nor spooled, the row is released so another take can claim it.
    if (!outage_.record(e, job_.plan.id, *taken, claim_.runner, JobPlan::uniqueCapcodes(row),
                        options_.allowReused, &out->spooled, &out->why)) {
        QString ignored;
        job_.progress->release(job_.plan.id, *taken, claim_.runner, &ignored);
        out->kind = Kind::NotRecorded;
        return Asked::Ok;
    }
    // Written also covers a failed verify; outcome tells whether the row passed.
    out->kind = Kind::Written;
    return Asked::Ok;
}

bool JobRunner::release(int row, QString* why) {
    return job_.progress->release(job_.plan.id, row, claim_.runner, why);
}

std::optional<JobReport> loadJobReport(const JobPlan& plan, JobProgress& progress, QString* why) {
    const auto rows = progress.reportRows(plan.id, why);
    // The span is read only once the rows have been read, so why holds the first failure.
    const auto span = rows ? progress.attemptSpan(plan.id, why) : std::nullopt;
    if (!rows || !span) return std::nullopt;
    return makeJobReport(plan, *rows, *span);
}

}  // namespace tevra::jobs
