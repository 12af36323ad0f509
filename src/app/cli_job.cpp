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
#include "jobs/lane_message.h"
#include "keys/setting_keys.h"

namespace tevra::cli {

using keys::shownInput;

using jobs::JobBoard;
using jobs::JobPlan;
using jobs::JobProblem;
using jobs::JobProgress;

// A flag with no value; job check reads it back by this name with isSet, and job lane adds the
// same option to its own parser.
QCommandLineOption allowReusedOption() {
    return {"allow-reused-capcodes",
            "let capcodes through that the history shows on another pager; they are listed"};
}

// Puts a verb's own description before a pointer to the full job help. jobDescription("Apply...")
// yields that text, a blank line, then the help hint, which is what --help prints.
QString jobDescription(const char* what) {
    return QString(what) + "\n\n'tevra-cli job --help' describes jobs and every job verb.";
}

// Turns a command-line argument back into its bytes and renders them through shownInput, so a job
// path is printed as a std::string in the escaped form used for other shown input.
std::string shown(const QString& s) {
    return shownInput(bytesFromArg(s), 0);
}

// Flushes after every line, so a reader on a pipe or in a file sees each line as soon as it is
// written rather than when the buffer fills.
void out(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Each problem's own line goes through fail, one message per problem. The status fail returns is
// dropped here; each caller sets its own status after its summary line.
void printProblems(const std::vector<JobProblem>& problems) {
    for (const JobProblem& p : problems) fail(argFromBytes(p.line()));
}

// The one JOB argument, after the options of `p`. False when the command ends here.
bool parseJobCommand(QCommandLineParser& p, const QStringList& args, QString* job, int* status) {
    // When parseCommand returns false, the command ends with *status as parseCommand set it.
    if (!parseCommand(p, args, status)) return false;
    // Zero or several positional arguments are a usage error. args.first() is the verb's name,
    // such as 'job check', so it leads the message.
    if (p.positionalArguments().size() != 1) {
        *status = usageError(QString("%1: expected one JOB argument").arg(args.first()));
        return false;
    }
    *job = p.positionalArguments().first();
    // A --history that is given but empty is refused here, before the value reaches historyOf.
    if (p.isSet("history") && p.value("history").isEmpty()) {
        *status = usageError(QString("%1: --history needs a FILE").arg(args.first()));
        return false;
    }
    return true;
}

// The job read whole; false after printing what stops it from being made at all.
bool loadPlan(const QString& job, JobPlan* plan, int* status) {
    *plan = jobs::loadJob(pathArg(job));
    // Every problem is printed before the one summary line, so the user sees all of them together.
    if (jobs::cannotBeMade(*plan)) {
        printProblems(plan->problems);
        *status = fail(QString("%1: the job cannot be made").arg(job));
        return false;
    }
    return true;
}

std::unique_ptr<HistoryStore> openStore(const HistoryLocation& where, HistoryStore::Open mode,
                                        int* status) {
    // The two absences that need no open are told apart first; each gets its own message and a
    // null store.
    switch (jobs::historyAbsence(where)) {
        case jobs::HistoryAbsence::Off:
            *status = fail(
                "a job keeps its progress in the history, which is off (TEVRA_HISTORY or "
                "--history is 'off')");
            return nullptr;
        case jobs::HistoryAbsence::NoDataFolder:
            *status = fail("the system names no data folder for the history: set TEVRA_HISTORY");
            return nullptr;
        case jobs::HistoryAbsence::None:
            break;
    }
    QString why;
    // why is filled only to explain a failed open. A null store is still returned, with *status
    // set by fail.
    auto store = HistoryStore::open(where, &why, mode);
    if (!store) *status = fail(QString("cannot open the history %1: %2").arg(where.shown(), why));
    return store;
}

// problemCount(1) gives "1 problem", problemCount(3) gives "3 problems" and problemCount(0) gives
// "0 problems".
std::string problemCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " problem" : " problems");
}

// Lists the files a --trace path must not name. Without a plan this is only the job file itself;
// with a plan it is the files jobFiles finds in its settings. In both cases the history's files
// are appended.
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

// The duplicates --allow-reused-capcodes let through, listed as notes.
void printLetThrough(const std::vector<JobProblem>& letThrough) {
    for (const JobProblem& d : letThrough) {
        std::fprintf(stderr, "tevra-cli: %s (let through by --allow-reused-capcodes)\n",
                     shownInput(d.line(), 0).c_str());
    }
}

}  // namespace

// The trace path is checked twice. The first check, against the job file and the history, runs
// before anything is read. The second runs from openJob's callback once the loaded plan names its
// files, and the callback's answer is what openJob receives.
bool prepareJob(const QString& command, const QString& job, const QString& trace,
                const HistoryLocation& where, bool allowReused, jobs::OpenedJob* out, int* status) {
    if (!trace.isEmpty() && !notKept(command, "--trace", trace, jobKeptFiles(job, nullptr, where),
                                     status, kTraceReplaces)) {
        return false;
    }
    jobs::JobRefusal refusal;
    const bool opened = jobs::openJob(
        pathArg(job), job, where, allowReused, out, &refusal, [&](const JobPlan& plan) {
            return trace.isEmpty() ||
                   notKept(command, "--trace", trace, jobKeptFiles(job, &plan, where), status,
                           kTraceReplaces);
        });
    // The let-through duplicates are printed whether or not the job opened.
    printLetThrough(refusal.letThrough);
    using Step = jobs::JobRefusal::Step;
    // When openJob succeeded, refusal.step is not looked at; otherwise each step gets its own
    // message and *status.
    switch (opened ? Step::None : refusal.step) {
        case Step::None:
            return true;
        case Step::CannotMake:
            printProblems(refusal.problems);
            *status = fail(QString("%1: the job cannot be made").arg(job));
            return false;
        // Stopped prints nothing and leaves *status as it was set before this switch.
        case Step::Stopped:
            return false;
        case Step::HistoryOff:
            *status = fail(
                "a job keeps its progress in the history, which is off (TEVRA_HISTORY or "
                "--history is 'off')");
            return false;
        case Step::NoDataFolder:
            *status = fail("the system names no data folder for the history: set TEVRA_HISTORY");
            return false;
        case Step::CannotOpenHistory:
            *status =
                fail(QString("cannot open the history %1: %2").arg(where.shown(), refusal.why));
            return false;
        case Step::CannotReadHistory:
            *status = fail(QString("cannot read the history: %1").arg(refusal.why));
            return false;
        // The summary counts the problems; with two of them it reads 'JOB: 2 problems; no pager
        // was written'.
        case Step::Problems:
            printProblems(refusal.problems);
            *status =
                fail(QString("%1: %2; no pager was written")
                         .arg(job, QString::fromStdString(problemCount(refusal.problems.size()))));
            return false;
        case Step::CannotRegister:
            *status = fail(QString("cannot enter the job in the history %1: %2")
                               .arg(out->store->path(), refusal.why));
            return false;
    }
    return false;
}

// say writes each line to stderr as it is, so every line must carry its own newline. poll lets the
// Qt event loop run, where the signal pipe's notifier drains its byte, and then calls
// checkInterrupt. That way a Ctrl+C during one of the runner's waits ends the program through the
// command's reaction.
jobs::JobRunner::Options runnerOptions(const char* program, bool allowReused) {
    jobs::JobRunner::Options o;
    o.program = program;
    o.allowReused = allowReused;
    o.say = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
    o.poll = [] {
        QCoreApplication::processEvents();
        checkInterrupt();
    };
    return o;
}

namespace {

// The help of the job verbs. runJob prints it to stderr for a bare 'job', and to stdout for 'job
// help', 'job --help' and 'job -h'.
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

// The history is opened read-only here, and a JobProgress over it is what checkJob gets for its
// capcode lookups.
int runCheck(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        jobDescription("Apply every row of JOB and report every problem at once, with its row "
                       "and column. Status 0 when there is none, 1 when there is any."));
    p.addOption(historyOption(HistoryUse::Job));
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
    // With the history off, the check still runs with a null progress, after a note on stderr.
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
    QString why;
    // progress is null when the history is off or absent. A nullopt result means the history could
    // not be read.
    const auto check = jobs::checkJob(plan, progress.get(), p.isSet("allow-reused-capcodes"), &why);
    if (!check) return fail(QString("cannot read the history: %1").arg(why));
    printLetThrough(check->letThrough);
    const std::vector<JobProblem>& problems = check->problems;
    printProblems(problems);
    // Any problem makes the command fail, with a summary such as 'orders.csv: 2 problems', where
    // the job path is shown as given.
    if (!problems.empty()) {
        return fail(
            QString("%1: %2").arg(job, QString::fromStdString(problemCount(problems.size()))));
    }
    // The success line goes to stdout with the path escaped, the row count and the plan's short
    // identity.
    out(shown(job) + ": " + std::to_string(plan.rows.size()) + " pagers, no problem (job " +
        plan.shortId().toStdString() + ")\n");
    return kExitSuccess;
}

}  // namespace

// args.at(1) and args.at(2) are the top verb and the sub-verb. Only 'job report' gets the GUI
// application; every other command keeps a plain QCoreApplication.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, const QStringList& args) {
    // The report's PDF files are drawn with Qt's painter, which needs Qt's GUI half and a
    // platform, though never a display: offscreen, whatever the session has.
    if (args.size() > 2 && args.at(1) == "job" && args.at(2) == "report") {
        // This is set before QGuiApplication is made, because the platform is chosen then. It
        // overrides any QT_QPA_PLATFORM the session sets.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notice that the session names no runtime folder says nothing about a report.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Only this one notice is dropped; every other message goes on to the earlier
                // handler, if there was one.
                if (text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
                if (previous) previous(type, context, text);
            });
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int runJob(const QStringList& args) {
    // args.value gives an empty string when there is no verb, so the size test below decides that
    // case.
    const QString verb = args.value(1);
    if (args.size() < 2 || verb == "--help" || verb == "-h" || verb == "help") {
        // With no verb, the help goes to stderr with the usage status; when asked for, it goes to
        // stdout with success.
        std::fputs(kJobHelp, args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? kExitUsage : kExitSuccess;
    }
    // The sub-command sees 'job VERB' as its first argument, so its parser and messages name it,
    // as in 'job check: expected one JOB argument'.
    const QStringList rest = QStringList{"job " + verb} + args.mid(2);
    if (verb == "check") return runCheck(rest);
    if (verb == "run") return runJobRun(rest);
    if (verb == "status") return runJobStatus(rest);
    if (verb == "report") return runJobReport(rest);
    // The lane and boards verbs are dispatched as well, though the help and the unknown-verb
    // message name only four verbs.
    if (verb == jobs::kLaneVerb) return runJobLane(rest);
    if (verb == jobs::kBoardsVerb) return runJobBoards(rest);
    // The unknown verb is escaped through shownInput before it is printed.
    fail(argFromBytes("job: unknown verb '" + shownInput(bytesFromArg(verb)) +
                      "' (check, run, status, report)"));
    return kExitUsage;
}

}  // namespace tevra::cli
