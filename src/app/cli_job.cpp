// tevra-cli job: a depot order as a job file, checked whole, written pager by pager with its
// progress in the history, and handed over as a report.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "app/cli_job_board.h"
#include "app/cli_job_shared.h"
#include "files/safe_file.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_check.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/job_report.h"
#include "keys/setting_keys.h"
#include "report/report_pdf.h"

namespace tevra::cli {

using keys::shownInput;

using jobs::JobBoard;
using jobs::JobPlan;
using jobs::JobProblem;
using jobs::JobProgress;

QCommandLineOption historyOption() {
    return {"history",
            "the history that keeps the job's progress, instead of the one TEVRA_HISTORY or the "
            "default names ($XDG_DATA_HOME/tevra/history.sqlite): a file, or a PostgreSQL "
            "server's URL (postgresql://user@host:port/dbname)",
            "FILE|URL"};
}

QCommandLineOption allowReusedOption() {
    return {"allow-reused-capcodes",
            "let capcodes through that the history shows on another pager; they are listed"};
}

QString jobDescription(const char* what) {
    return QString(what) + "\n\n'tevra-cli job --help' describes jobs and every job verb.";
}

std::string shown(const QString& s) {
    return shownInput(bytesFromArg(s), 0);
}

void out(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void printProblems(const std::vector<JobProblem>& problems) {
    for (const JobProblem& p : problems) fail(argFromBytes(p.line()));
}

// The one JOB argument, after the options of `p`. False when the command ends here.
bool parseJobCommand(QCommandLineParser& p, const QStringList& args, QString* job, int* status) {
    if (!parseCommand(p, args, status)) return false;
    if (p.positionalArguments().size() != 1) {
        *status = usageError(QString("%1: expected one JOB argument").arg(args.first()));
        return false;
    }
    *job = p.positionalArguments().first();
    if (p.isSet("history") && p.value("history").isEmpty()) {
        *status = usageError(QString("%1: --history needs a FILE").arg(args.first()));
        return false;
    }
    return true;
}

HistoryLocation historyOf(const QCommandLineParser& p) {
    return p.isSet("history") ? historyLocationFrom(p.value("history")) : historyLocation();
}

// The job read whole; false after printing what stops it from being made at all.
bool loadPlan(const QString& job, JobPlan* plan, int* status) {
    *plan = jobs::loadJob(pathArg(job));
    if (plan->id.isEmpty() || (plan->rows.empty() && !plan->problems.empty())) {
        printProblems(plan->problems);
        *status = fail(QString("%1: the job cannot be made").arg(job));
        return false;
    }
    return true;
}

std::unique_ptr<HistoryStore> openStore(const HistoryLocation& where, HistoryStore::Open mode,
                                        int* status) {
    if (where.off) {
        *status = fail(
            "a job keeps its progress in the history, which is off (TEVRA_HISTORY or "
            "--history is 'off')");
        return nullptr;
    }
    if (!where.isServer() && where.path.isEmpty()) {
        *status = fail("the system names no data folder for the history: set TEVRA_HISTORY");
        return nullptr;
    }
    QString why;
    auto store = HistoryStore::open(where, &why, mode);
    if (!store) *status = fail(QString("cannot open the history %1: %2").arg(where.shown(), why));
    return store;
}

// Every problem of the plan and of the history together; the duplicates the option lets
// through are listed as notes. False with `status` when the history could not be asked.
bool checkWhole(const JobPlan& plan, JobProgress* progress, bool allowReused,
                std::vector<JobProblem>* problems, int* status) {
    *problems = plan.problems;
    if (!progress) return true;
    QString why;
    const auto duplicates = jobs::historyDuplicates(plan, *progress, &why);
    if (!duplicates) {
        *status = fail(QString("cannot read the history: %1").arg(why));
        return false;
    }
    for (const JobProblem& d : *duplicates) {
        if (!allowReused) {
            problems->push_back(d);
            continue;
        }
        std::fprintf(stderr, "tevra-cli: %s (let through by --allow-reused-capcodes)\n",
                     shownInput(d.line(), 0).c_str());
    }
    return true;
}

std::string problemCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " problem" : " problems");
}

std::vector<KeptFile> jobKeptFiles(const QString& job, const JobPlan* plan,
                                   const HistoryLocation& where) {
    std::vector<KeptFile> kept = plan != nullptr
                                     ? jobs::jobFiles(plan->settings)
                                     : std::vector<KeptFile>{{pathArg(job), "the job file"}};
    for (KeptFile& k : historyFiles(where)) kept.push_back(std::move(k));
    return kept;
}

namespace {

const char* const kTraceReplaces = "; the trace would replace it";

}  // namespace

bool prepareJob(const QString& command, const QString& job, const QString& trace,
                const HistoryLocation& where, bool allowReused, PreparedJob* out, int* status) {
    if (!trace.isEmpty() && !notKept(command, "--trace", trace, jobKeptFiles(job, nullptr, where),
                                     status, kTraceReplaces)) {
        return false;
    }
    if (!loadPlan(job, &out->plan, status)) return false;
    if (!trace.isEmpty() &&
        !notKept(command, "--trace", trace, jobKeptFiles(job, &out->plan, where), status,
                 kTraceReplaces)) {
        return false;
    }
    out->store = openStore(where, HistoryStore::Open::CreateIfMissing, status);
    if (!out->store) return false;
    out->progress = std::make_unique<JobProgress>(*out->store);
    std::vector<JobProblem> problems;
    if (!checkWhole(out->plan, out->progress.get(), allowReused, &problems, status)) return false;
    if (!problems.empty()) {
        printProblems(problems);
        *status = fail(QString("%1: %2; no pager was written")
                           .arg(job, QString::fromStdString(problemCount(problems.size()))));
        return false;
    }
    QString why;
    if (!out->progress->registerJob(out->plan.id, QString::fromStdString(out->plan.settings.name),
                                    job, static_cast<int>(out->plan.rows.size()), &why)) {
        *status = fail(
            QString("cannot enter the job in the history %1: %2").arg(out->store->path(), why));
        return false;
    }
    return true;
}

HistoryEvent attemptEvent(const JobBoard::Outcome& o, const jobs::RunnerClaim& claim,
                          const jobs::JobRow& row, const QString& program) {
    HistoryEvent e;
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
    if (o.passed) e.after = row.table;
    return e;
}

bool ServerOutage::openSpool(QString* why) {
    // The spool keeps each attempt for the history it was meant for: this store's.
    if (!spool_) spool_ = jobs::JobSpool::open(jobs::JobSpool::defaultPath(), store_.path(), why);
    return spool_ != nullptr;
}

void ServerOutage::nameOthers() {
    QString why;
    const auto others = spool_->elsewhere(&why);
    if (!others) return;
    for (const jobs::JobSpool::Elsewhere& e : *others) {
        const std::string n = std::to_string(e.count);
        // Sent to no server: nothing tells which one they were meant for.
        if (e.server.isEmpty()) {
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
    return openSpool(why) && spool_->add(event, jobId, row, runner, unique, allowReused, why);
}

bool ServerOutage::record(HistoryEvent& event, const QString& jobId, int row, const QString& runner,
                          const std::vector<std::int64_t>& unique, bool allowReused, bool* spooled,
                          QString* why) {
    *spooled = false;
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
    if (!store_.isServer()) return true;
    // Only a spool that exists can hold anything.
    if (!spool_ && !QFileInfo::exists(jobs::JobSpool::defaultPath())) return true;
    if (!openSpool(why)) return false;
    // The lanes of a station share one spool and all try when the server is back: one sends,
    // the others then find nothing waiting.
    const QByteArray lockPath = QFile::encodeName(spool_->path() + ".lock");
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int sent = 0;
    const bool ok = spool_->sendTo(store_, progress_, &sent, why);
    if (lock >= 0) ::close(lock);
    if (sent > 0) {
        say_(std::to_string(sent) + (sent == 1 ? " pager" : " pagers") +
             " from the spool recorded on the history server\n");
    }
    nameOthers();
    return ok;
}

int ServerOutage::kept() {
    QString why;
    if (!spool_ && !QFileInfo::exists(jobs::JobSpool::defaultPath())) return 0;
    if (!openSpool(&why)) return 0;
    return spool_->waiting(&why).value_or(0);
}

void ServerOutage::waitForServer(const QString& cause) {
    say_("the history server cannot be reached (" + shown(cause.section('\n', 0, 0).left(200)) +
         "); no new pager is taken until it is back; trying again every 3 s\n");
    constexpr int kRetryMs = 3000;
    for (;;) {
        for (int waited = 0; waited < kRetryMs; waited += 100) {
            QCoreApplication::processEvents();
            checkInterrupt();
            ::usleep(100 * 1000);
        }
        QString why;
        if (!store_.reconnect(&why) || !store_.reachable()) continue;
        if (!sendWaiting(&why)) {
            if (serverLost()) continue;
            say_("the spool could not be sent: " + shown(why.left(200)) + "\n");
            continue;
        }
        say_("the history server is back; going on\n");
        return;
    }
}

namespace {

const char* const kJobHelp =
    "Usage: tevra-cli job check|run|status|report JOB [OPTIONS]\n"
    "\n"
    "A job is a template table and one row per pager: a manifest (a CSV file whose header\n"
    "cells are keys of tevra-cli edit, one row per pager; an empty cell keeps the template's\n"
    "value) or an increment rule (first_capcode and count, as the window's batch). Its\n"
    "progress is kept in the pager history under the job's identity, a hash of the job\n"
    "file, the template and the manifest: a changed file is a new job.\n"
    "\n"
    "  job check JOB [--allow-reused-capcodes]\n"
    "      apply every row and report every problem with its row and column: a value the\n"
    "      window's rules refuse, a column that is no key, a capcode two rows set or that\n"
    "      the history shows on another pager, rows the increment rule cannot reach.\n"
    "      Status 0 when there is none, 1 when there is any.\n"
    "  job run JOB [--port N|DEVICE | --lpt [DEVICE]] [--yes] [--allow-reused-capcodes]\n"
    "              [--trace LOG]\n"
    "      check the job, then for each row not yet passed: place the pager and press Enter\n"
    "      (s skips the row, q stops), write it, verify it, record it, print PASS or FAIL.\n"
    "      A failed row is asked for again at once (s leaves it for a later run). With\n"
    "      --yes nobody is asked: for a fixture that swaps the pagers itself; a failed row\n"
    "      is left for a later run. After any stop (Ctrl+C, a kill, a lost board) the next\n"
    "      run goes on at the first row not passed; no row is ever recorded as passed twice.\n"
    "      Status 0 when every row it tried passed, 1 when one failed (or the check found a\n"
    "      problem: nothing is written), 4 when no board answers or the board is lost, 5\n"
    "      when a pager passed but could not be recorded (the run stops there), 129, 130,\n"
    "      143 when stopped by SIGHUP, Ctrl+C or SIGTERM.\n"
    "  job status JOB\n"
    "      how many rows passed, failed and are pending, and the rows not passed yet.\n"
    "  job report JOB [--csv FILE] [--pdf FILE] [--labels FILE]\n"
    "      one line per row (row, capcodes, result, time, station, board, attempts) and a\n"
    "      summary, as CSV and as an A4 PDF for the customer (never a password); --labels:\n"
    "      one label per passed pager (capcodes, frequency, date, job name, a QR code of the\n"
    "      capcodes) on an A4 sheet of 21 labels of 63.5 x 38.1 mm (3 x 7).\n"
    "\n"
    "Every job verb takes --history FILE|URL (the history TEVRA_HISTORY or the default names\n"
    "otherwise; a URL postgresql://user@host:port/dbname keeps it on a PostgreSQL server that\n"
    "several stations share); job check takes --history off to check without it.\n";

int runCheck(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        jobDescription("Apply every row of JOB and report every problem at once, with its row "
                       "and column. Status 0 when there is none, 1 when there is any."));
    p.addOption(historyOption());
    p.addOption(allowReusedOption());
    p.addPositionalArgument("JOB", "job file");
    QString job;
    int status = 0;
    if (!parseJobCommand(p, args, &job, &status)) return status;
    JobPlan plan;
    if (!loadPlan(job, &plan, &status)) return status;
    const HistoryLocation where = historyOf(p);
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<JobProgress> progress;
    if (where.off) {
        std::fprintf(stderr, "tevra-cli: the history is off: capcodes were not looked up in it\n");
    } else {
        // A history that does not exist yet holds no capcode.
        QString why;
        store = HistoryStore::open(where, &why, HistoryStore::Open::ReadOnly);
        if (store) {
            progress = std::make_unique<JobProgress>(*store);
        } else if (where.isServer() || QFileInfo::exists(where.path)) {
            return fail(QString("cannot open the history %1: %2").arg(where.shown(), why));
        }
    }
    std::vector<JobProblem> problems;
    if (!checkWhole(plan, progress.get(), p.isSet("allow-reused-capcodes"), &problems, &status)) {
        return status;
    }
    printProblems(problems);
    if (!problems.empty()) {
        return fail(
            QString("%1: %2").arg(job, QString::fromStdString(problemCount(problems.size()))));
    }
    out(shown(job) + ": " + std::to_string(plan.rows.size()) + " pagers, no problem (job " +
        plan.shortId().toStdString() + ")\n");
    return kExitSuccess;
}

enum class Answer : std::uint8_t { Go, Skip, Stop };

// Waits for a line on stdin while Ctrl+C stays live. End of input stops.
Answer ask(const std::string& prompt) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    for (;;) {
        struct pollfd fd {
            STDIN_FILENO, POLLIN, 0
        };
        const int ready = ::poll(&fd, 1, 100);
        QCoreApplication::processEvents();
        checkInterrupt();
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fputs("\n", stderr);
            return Answer::Stop;
        }
        if (c != '\n') {
            if (line.size() < 64) line += c;
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (line.empty()) return Answer::Go;
        if (line == "s" || line == "S") return Answer::Skip;
        if (line == "q" || line == "Q") return Answer::Stop;
        std::fputs("Enter writes the pager, s skips it, q stops: ", stderr);
        std::fflush(stderr);
        line.clear();
    }
}

// "PASS  pager N of M (...): message", the board's message on the one line.
std::string resultLine(const JobBoard::Outcome& o, const std::string& which) {
    std::string line = o.passed ? "PASS  " : "FAIL  ";
    line += which;
    line += ": ";
    for (const char c : o.message) line += c == '\n' ? ' ' : c;
    line += '\n';
    return line;
}

// The run's last line; status 1 when a row this run failed is failed still.
int endOfRun(JobProgress& progress, const QString& id, int total, int passedNow, bool anyFailed) {
    QString why;
    const auto after = progress.rows(id, &why);
    if (!after) return fail(QString("cannot read the history: %1").arg(why));
    int passed = 0;
    int failed = 0;
    for (const auto& r : *after) {
        passed += r.state == "passed" ? 1 : 0;
        failed += r.state == "failed" ? 1 : 0;
    }
    std::fprintf(stderr, "%d written now; %d of %d passed, %d failed, %d pending%s\n", passedNow,
                 passed, total, failed, total - passed - failed,
                 passed == total ? ": the job is done" : "");
    return anyFailed && failed > 0 ? kExitFailed : kExitSuccess;
}

int runRun(const QStringList& args) {
    const auto declare = [](QCommandLineParser& parser) {
        parser.setApplicationDescription(jobDescription(
            "Check JOB, then write and verify each row not yet passed, pager by pager, "
            "recording each in the history under the job and row."));
        parser.addOption(historyOption());
        parser.addOption(allowReusedOption());
        parser.addOption({"yes",
                          "ask nothing: for a board fixture that swaps the pagers by itself; a "
                          "failed row is left for a later run"});
        parser.addPositionalArgument("JOB", "job file");
    };
    QCommandLineParser p;
    BoardChoice choice;
    int status = 0;
    if (!parseBoardCommand(p, declare, args, 1,
                           QString("%1: expected one JOB argument").arg(args.first()), &choice,
                           &status)) {
        return status;
    }
    if (p.isSet("history") && p.value("history").isEmpty()) {
        return usageError(QString("%1: --history needs a FILE").arg(args.first()));
    }
    const QString job = p.positionalArguments().first();
    const bool yes = p.isSet("yes");
    const bool allowReused = p.isSet("allow-reused-capcodes");

    PreparedJob prepared;
    if (!prepareJob(args.first(), job, choice.trace, historyOf(p), p.isSet("allow-reused-capcodes"),
                    &prepared, &status)) {
        return status;
    }
    const JobPlan& plan = prepared.plan;
    JobProgress& progress = *prepared.progress;
    const HistoryStore* store = prepared.store.get();
    const int total = static_cast<int>(plan.rows.size());
    QString why;

    auto board = openJobBoard(choice, &status);
    if (!board) return status;
    board->setInterruptNote("nothing was written to the pager");
    if (!board->find()) return board->finish(kExitNoBoard);

    const jobs::RunnerClaim claim{QUuid::createUuid().toString(QUuid::WithoutBraces), stationName(),
                                  board->port(), static_cast<std::int64_t>(::getpid())};
    const std::int64_t timeoutMs = plan.settings.claimTimeoutSeconds * 1000LL;
    ServerOutage outage(*prepared.store, progress,
                        [](const std::string& line) { std::fputs(line.c_str(), stderr); });
    if (!outage.sendWaiting(&why)) {
        return board->finish(fail(QString("cannot send the spool: %1").arg(why)));
    }
    // A run of this station that was killed leaves its row taken: it is written again.
    if (!progress.releaseDeadClaims(plan.id, claim.station, jobs::runnerAlive, &why)) {
        return board->finish(fail(QString("cannot read the history: %1").arg(why)));
    }
    const auto before = progress.rows(plan.id, &why);
    if (!before) return board->finish(fail(QString("cannot read the history: %1").arg(why)));
    int passedBefore = 0;
    for (const auto& r : *before) passedBefore += r.state == "passed" ? 1 : 0;
    std::fprintf(stderr, "Job %s (job %s): %d pagers, %d passed before, %d to do\n",
                 shown(QString::fromStdString(plan.settings.name)).c_str(),
                 plan.shortId().toStdString().c_str(), total, passedBefore, total - passedBefore);

    int cursor = 1;
    bool anyFailed = false;
    int passedNow = 0;
    for (;;) {
        const auto next = progress.nextOpenRow(plan.id, cursor, QDateTime::currentMSecsSinceEpoch(),
                                               timeoutMs, &why);
        if (!next && outage.serverLost()) {
            outage.waitForServer(why);
            continue;
        }
        if (!next) return board->finish(fail(QString("cannot read the history: %1").arg(why)));
        if (*next == 0) break;
        const jobs::JobRow& row = plan.rows.at(static_cast<std::size_t>(*next - 1));
        const std::string which = "pager " + std::to_string(row.number) + " of " +
                                  std::to_string(total) + " (capcode " + JobPlan::capcodeText(row) +
                                  ")";
        board->setInterruptNote("pager " + std::to_string(row.number) + " was not written");
        if (yes) {
            std::fprintf(stderr, "Writing %s\n", which.c_str());
        } else {
            const Answer a =
                ask("Place " + which + " on the board and press Enter (s skips, q stops): ");
            if (a == Answer::Stop) break;
            if (a == Answer::Skip) {
                cursor = row.number + 1;
                continue;
            }
        }
        if (!board->ready() && !board->find()) {
            if (yes) {
                fail(QString("the board is gone; 'tevra-cli job run' again goes on at pager %1")
                         .arg(row.number));
                return board->finish(kExitNoBoard);
            }
            continue;
        }
        const auto taken = progress.claim(plan.id, row.number, claim,
                                          QDateTime::currentMSecsSinceEpoch(), timeoutMs, &why);
        if (!taken && outage.serverLost()) {
            outage.waitForServer(why);
            continue;
        }
        if (!taken) return board->finish(fail(QString("cannot write the history: %1").arg(why)));
        if (*taken != row.number) {
            // Another run took it meanwhile: ask again for the next open row.
            if (*taken != 0 && !progress.release(plan.id, *taken, claim.runner, &why)) {
                return board->finish(fail(QString("cannot write the history: %1").arg(why)));
            }
            continue;
        }
        const JobBoard::Outcome o = board->writeAndVerify(row.table);
        HistoryEvent e = attemptEvent(o, claim, row, "tevra-cli");
        board->setInterruptNote("the pager was written; the next 'job run' writes pager " +
                                std::to_string(row.number) + " again unless it was recorded");
        bool spooled = false;
        if (!outage.record(e, plan.id, row.number, claim.runner, JobPlan::uniqueCapcodes(row),
                           allowReused, &spooled, &why)) {
            fail(QString("pager %1 %2 but was not recorded in the history %3: %4")
                     .arg(row.number)
                     .arg(o.passed ? "passed" : "failed", store->path(), why));
            progress.release(plan.id, row.number, claim.runner, &why);
            return board->finish(o.passed ? kExitNotRecorded : kExitFailed);
        }
        out(resultLine(o, which));
        if (spooled) outage.waitForServer(why);
        if (o.passed) {
            ++passedNow;
            cursor = row.number + 1;
            continue;
        }
        anyFailed = true;
        if (yes) {
            cursor = row.number + 1;
            if (!board->find()) {
                fail(QString("the board is gone; 'tevra-cli job run' again goes on at pager %1")
                         .arg(row.number));
                return board->finish(kExitNoBoard);
            }
        }
    }
    return board->finish(endOfRun(progress, plan.id, total, passedNow, anyFailed));
}

int runStatus(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(jobDescription(
        "How many rows of JOB passed (done), failed and are pending, and every row not passed "
        "yet."));
    p.addOption(historyOption());
    p.addPositionalArgument("JOB", "job file");
    QString job;
    int status = 0;
    if (!parseJobCommand(p, args, &job, &status)) return status;
    JobPlan plan;
    if (!loadPlan(job, &plan, &status)) return status;
    const HistoryLocation where = historyOf(p);
    std::vector<jobs::JobRowState> states;
    if (!where.off && (where.isServer() || QFileInfo::exists(where.path))) {
        auto store = openStore(where, HistoryStore::Open::ReadOnly, &status);
        if (!store) return status;
        JobProgress progress(*store);
        QString why;
        auto rows = progress.rows(plan.id, &why);
        if (!rows) return fail(QString("cannot read the history: %1").arg(why));
        states = std::move(*rows);
    }
    const int total = static_cast<int>(plan.rows.size());
    std::vector<QString> state(static_cast<std::size_t>(total), "pending");
    std::vector<int> attempts(static_cast<std::size_t>(total), 0);
    for (const auto& s : states) {
        if (s.row < 1 || s.row > total) continue;
        state[static_cast<std::size_t>(s.row - 1)] = s.state;
        attempts[static_cast<std::size_t>(s.row - 1)] = s.attempts;
    }
    int done = 0;
    int failed = 0;
    for (const QString& s : state) {
        done += s == "passed" ? 1 : 0;
        failed += s == "failed" ? 1 : 0;
    }
    std::string text = "job " + shown(QString::fromStdString(plan.settings.name)) + " (" +
                       shown(job) + ", job " + plan.shortId().toStdString() +
                       "): " + std::to_string(total) + " pagers\n";
    text += "done " + std::to_string(done) + ", failed " + std::to_string(failed) + ", pending " +
            std::to_string(total - done - failed) + "\n";
    for (int i = 0; i < total; ++i) {
        const QString& s = state[static_cast<std::size_t>(i)];
        if (s == "passed") continue;
        const int n = attempts[static_cast<std::size_t>(i)];
        char line[64];
        std::snprintf(
            line, sizeof line, "%6d  %-7s  %-12s  ", i + 1, s.toLatin1().constData(),
            n == 0 ? "" : (std::to_string(n) + (n == 1 ? " attempt" : " attempts")).c_str());
        text += line + JobPlan::capcodeText(plan.rows[static_cast<std::size_t>(i)]) + "\n";
    }
    out(text);
    return kExitSuccess;
}

bool saveFile(const QString& file, const QByteArray& bytes) {
    const FileStatus saved = replaceFile(
        pathArg(file), std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
    if (saved.ok()) return true;
    fail(QString("cannot write %1: %2").arg(file, QString::fromStdString(saved.reason)));
    return false;
}

int runReport(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(jobDescription(
        "Write the report of JOB: one line per row (row, capcodes, result, time, station, "
        "board, attempts) and a summary (passed, failed, pending; start and end; pagers per "
        "hour), as CSV and as an A4 PDF; and labels for the passed pagers. No file shows a "
        "password. The PDF files are drawn without a display."));
    p.addOption(historyOption());
    p.addOption({"csv", "write the report as CSV to FILE", "FILE"});
    p.addOption({"pdf", "write the report as PDF to FILE (A4)", "FILE"});
    p.addOption({"labels",
                 "write one label per passed pager to FILE (PDF: A4 sheets of 21 labels, 63.5 x "
                 "38.1 mm, 3 across and 7 down)",
                 "FILE"});
    p.addPositionalArgument("JOB", "job file");
    QString job;
    int status = 0;
    if (!parseJobCommand(p, args, &job, &status)) return status;
    if (!p.isSet("csv") && !p.isSet("pdf") && !p.isSet("labels")) {
        return usageError("job report: give --csv FILE, --pdf FILE or --labels FILE");
    }
    if (!givenOnce(p, "job report", {"csv", "pdf", "labels"}, &status)) return status;
    constexpr const char* kOutputs[] = {"csv", "pdf", "labels"};
    for (const char* option : kOutputs) {
        if (p.isSet(option) && p.value(option).isEmpty()) {
            return usageError(QString("job report: --%1 needs a FILE").arg(option));
        }
    }
    const HistoryLocation where = historyOf(p);
    // Each output may replace none of the job's files, the history, or another output.
    const auto outputsFree = [&](const JobPlan* plan) {
        std::vector<KeptFile> kept = jobKeptFiles(job, plan, where);
        for (const char* option : kOutputs) {
            if (!p.isSet(option)) continue;
            const QString file = p.value(option);
            if (!notKept("job report", QString("--%1").arg(option), file, kept, &status)) {
                return false;
            }
            kept.push_back({pathArg(file), QString("the --%1 file").arg(option).toStdString()});
        }
        return true;
    };
    if (!outputsFree(nullptr)) return status;
    JobPlan plan;
    if (!loadPlan(job, &plan, &status)) return status;
    if (!outputsFree(&plan)) return status;
    std::vector<jobs::JobReportRow> rows;
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    if (!where.off && (where.isServer() || QFileInfo::exists(where.path))) {
        auto store = openStore(where, HistoryStore::Open::ReadOnly, &status);
        if (!store) return status;
        JobProgress progress(*store);
        QString why;
        auto r = progress.reportRows(plan.id, &why);
        const auto s = r ? progress.attemptSpan(plan.id, &why) : std::nullopt;
        if (!r || !s) return fail(QString("cannot read the history: %1").arg(why));
        rows = std::move(*r);
        span = *s;
    }
    const jobs::JobReport report = jobs::makeJobReport(plan, rows, span);
    bool ok = true;
    if (p.isSet("csv")) {
        const std::string csv = jobs::reportCsv(report);
        ok = saveFile(p.value("csv"), QByteArray::fromStdString(csv)) && ok;
    }
    QString why;
    if (p.isSet("pdf")) {
        const auto pdf = report::reportPdf(report, &why);
        ok = (pdf ? saveFile(p.value("pdf"), *pdf) : (fail("the report: " + why), false)) && ok;
    }
    if (p.isSet("labels")) {
        const auto pdf = report::labelsPdf(report, &why);
        ok = (pdf ? saveFile(p.value("labels"), *pdf) : (fail("the labels: " + why), false)) && ok;
    }
    std::fprintf(stderr, "%d pagers: %d passed, %d failed, %d pending\n",
                 static_cast<int>(report.lines.size()), report.passed, report.failed,
                 report.pending);
    return ok ? kExitSuccess : kExitFailed;
}

}  // namespace

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, const QStringList& args) {
    // The report's PDF files are drawn with Qt's painter, which needs Qt's GUI half and a
    // platform, though never a display: offscreen, whatever the session has.
    if (args.size() > 2 && args.at(1) == "job" && args.at(2) == "report") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notice that the session names no runtime folder says nothing about a report.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
                if (previous) previous(type, context, text);
            });
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int runJob(const QStringList& args) {
    const QString verb = args.value(1);
    if (args.size() < 2 || verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kJobHelp, args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? kExitUsage : kExitSuccess;
    }
    const QStringList rest = QStringList{"job " + verb} + args.mid(2);
    if (verb == "check") return runCheck(rest);
    if (verb == "run") return runRun(rest);
    if (verb == "status") return runStatus(rest);
    if (verb == "report") return runReport(rest);
    if (verb == "lane") return runJobLane(rest);
    if (verb == "boards") return runJobBoards(rest);
    fail(argFromBytes("job: unknown verb '" + shownInput(bytesFromArg(verb)) +
                      "' (check, run, status, report)"));
    return kExitUsage;
}

}  // namespace tevra::cli
