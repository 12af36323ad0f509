// tevra-cli job run: the job's rows pager by pager on one board, asked for at the terminal (or
// not, with --yes), each written, read back and recorded by the job engine.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUuid>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "app/cli_job_board.h"
#include "app/cli_job_shared.h"
#include "jobs/job_runner.h"

namespace tevra::cli {

namespace {

using jobs::JobBoard;
using jobs::JobPlan;
using jobs::JobProgress;
using jobs::JobRunner;
using jobs::RowState;

// Go writes the offered pager, Skip moves the cursor past it for this run, and Stop ends the loop
// so the run's summary is still printed.
enum class Answer : std::uint8_t { Go, Skip, Stop };

// Waits for a line on stdin while Ctrl+C stays live. End of input stops.
Answer ask(const std::string& prompt) {
    // Prompts go to stderr, so stdout carries only the PASS/FAIL result lines.
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    for (;;) {
        struct pollfd fd {
            STDIN_FILENO, POLLIN, 0
        };
        // A 100 ms poll lets Qt events run and a pending Ctrl+C be acted on about ten times a
        // second while no key is pressed.
        const int ready = ::poll(&fd, 1, 100);
        QCoreApplication::processEvents();
        checkInterrupt();
        // On a timeout or a poll error, nothing is read and the wait goes on.
        if (ready <= 0) continue;
        char c = 0;
        // Input is read one byte at a time so that nothing past the newline is consumed.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes (end of input) or any error other than EINTR counts as q. The newline
        // keeps the next message off the prompt's line.
        if (n <= 0) {
            std::fputs("\n", stderr);
            return Answer::Stop;
        }
        if (c != '\n') {
            // Only the first 64 characters are kept. Longer input is trimmed and compared as
            // usual, so it can only match if those 64 characters do.
            if (line.size() < 64) line += c;
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (line.empty()) return Answer::Go;
        if (line == "s" || line == "S") return Answer::Skip;
        if (line == "q" || line == "Q") return Answer::Stop;
        // Any other answer re-prompts with the three choices, starting from an empty buffer.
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
    // Newlines in the board's message become spaces, so every result stays on one output line.
    for (const char c : o.message) line += c == '\n' ? ' ' : c;
    line += '\n';
    return line;
}

int countOf(const std::vector<jobs::JobRowState>& rows, RowState state) {
    int n = 0;
    for (const auto& r : rows) n += r.state == state ? 1 : 0;
    return n;
}

// The run's last line; status 1 when a row this run failed is failed still.
int endOfRun(JobProgress& progress, const QString& id, int total, int passedNow, bool anyFailed) {
    // The history is re-read after the loop so the counts include rows written by other runs
    // meanwhile.
    QString why;
    const auto after = progress.rows(id, &why);
    if (!after) return fail(QString("cannot read the history: %1").arg(why));
    const int passed = countOf(*after, RowState::Passed);
    const int failed = countOf(*after, RowState::Failed);
    std::fprintf(stderr, "%d written now; %d of %d passed, %d failed, %d pending%s\n", passedNow,
                 passed, total, failed, total - passed - failed,
                 passed == total ? ": the job is done" : "");
    // The run fails only if it saw a failure itself and the history still holds at least one
    // failed row. If this run had a failure but the history now shows none failed, the exit is
    // success.
    return anyFailed && failed > 0 ? kExitFailed : kExitSuccess;
}

int boardGone(JobBoard& board, int row) {
    // The row is named so the operator knows where the next `job run` will resume.
    fail(QString("the board is gone; 'tevra-cli job run' again goes on at pager %1").arg(row));
    return board.finish(kExitNoBoard);
}

}  // namespace

int runJobRun(const QStringList& args) {
    // The options are declared in a lambda so parseBoardCommand can add them alongside its own
    // board options, with exactly one positional JOB expected.
    const auto declare = [](QCommandLineParser& parser) {
        parser.setApplicationDescription(jobDescription(
            "Check JOB, then write and verify each row not yet passed, pager by pager, "
            "recording each in the history under the job and row."));
        parser.addOption(historyOption(HistoryUse::Job));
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

    jobs::OpenedJob opened;
    if (!prepareJob(args.first(), job, choice.trace, historyOf(p), allowReused, &opened, &status)) {
        return status;
    }
    const JobPlan& plan = opened.plan;
    const int total = static_cast<int>(plan.rows.size());
    QString why;

    auto board = openJobBoard(choice, &status);
    if (!board) return status;
    // This note describes the state before any row is touched; it is replaced per row as the loop
    // moves on.
    board->setInterruptNote("nothing was written to the pager");
    if (!board->find()) return board->finish(kExitNoBoard);

    // Each run is identified by a fresh UUID, the station name, the board's port and this process
    // id.
    JobRunner runner(opened, *board,
                     {QUuid::createUuid().toString(QUuid::WithoutBraces), stationName(),
                      board->port(), static_cast<std::int64_t>(::getpid())},
                     runnerOptions("tevra-cli", allowReused));
    bool spoolFailed = false;
    // `spoolFailed` tells apart a spool that could not be sent from a history that could not be
    // read.
    if (!runner.start(&spoolFailed, &why)) {
        return board->finish(
            fail(QString(spoolFailed ? "cannot send the spool: %1" : "cannot read the history: %1")
                     .arg(why)));
    }
    const auto before = runner.progress().rows(plan.id, &why);
    if (!before) return board->finish(fail(QString("cannot read the history: %1").arg(why)));
    const int passedBefore = countOf(*before, RowState::Passed);
    std::fprintf(stderr, "Job %s (job %s): %d pagers, %d passed before, %d to do\n",
                 shown(QString::fromStdString(plan.settings.name)).c_str(),
                 plan.shortId().toStdString().c_str(), total, passedBefore, total - passedBefore);

    // `cursor` is the row number from which peek looks for the next open row. It moves past rows
    // that were skipped, passed, or (with --yes) failed, so they are not offered again in this
    // run.
    int cursor = 1;
    bool anyFailed = false;
    int passedNow = 0;
    for (;;) {
        int next = 0;
        const JobRunner::Asked peeked = runner.peek(cursor, &next, &why);
        // While the server is unreachable, the loop waits and then retries the same cursor.
        if (peeked == JobRunner::Asked::ServerLost) {
            runner.waitForServer(why);
            continue;
        }
        if (peeked == JobRunner::Asked::Failed) {
            return board->finish(fail(QString("cannot read the history: %1").arg(why)));
        }
        // A `next` of 0 means no open row is left at or after the cursor.
        if (next == 0) break;
        const jobs::JobRow& row = plan.rows.at(static_cast<std::size_t>(next - 1));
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
            // A skipped row keeps its history state and is offered again by a later run.
            if (a == Answer::Skip) {
                cursor = row.number + 1;
                continue;
            }
        }
        // If the board is lost in interactive mode, the loop returns to peek with the cursor
        // unchanged, so the same pager is asked for again. With --yes, nobody is there to
        // reconnect it, so the run ends.
        if (!board->ready() && !board->find()) {
            if (yes) return boardGone(*board, row.number);
            continue;
        }
        JobRunner::Row taken;
        // Once the pager is written, the callback replaces the interrupt note. From then on a
        // Ctrl+C warns that the row may be written again.
        const JobRunner::Asked asked =
            runner.take(row.number, true, &taken, &why, {}, [&board](int written) {
                board->setInterruptNote("the pager was written; the next 'job run' writes pager " +
                                        std::to_string(written) + " again unless it was recorded");
            });
        if (asked == JobRunner::Asked::ServerLost) {
            runner.waitForServer(why);
            continue;
        }
        if (asked == JobRunner::Asked::Failed) {
            return board->finish(fail(QString("cannot write the history: %1").arg(why)));
        }
        // None or Moved: another run took it meanwhile; ask again for the next open row.
        if (taken.kind != JobRunner::Row::Kind::Written &&
            taken.kind != JobRunner::Row::Kind::NotRecorded) {
            continue;
        }
        const JobBoard::Outcome& o = taken.outcome;
        // The write happened but the history lacks it. The exit status separates a passed pager
        // (kExitNotRecorded) from a failed one.
        if (taken.kind == JobRunner::Row::Kind::NotRecorded) {
            fail(QString("pager %1 %2 but was not recorded in the history %3: %4")
                     .arg(row.number)
                     .arg(o.passed ? "passed" : "failed", runner.store().path(), taken.why));
            return board->finish(o.passed ? kExitNotRecorded : kExitFailed);
        }
        out(resultLine(o, which));
        // A result that went to the spool instead of the server makes the run wait for the server
        // before the next row.
        if (taken.spooled) runner.waitForServer(taken.why);
        if (o.passed) {
            ++passedNow;
            cursor = row.number + 1;
            continue;
        }
        // Interactively the cursor stays on a failed row, so it is offered again to retry or skip.
        // With --yes it is left failed, and the board is re-found before the next row.
        anyFailed = true;
        if (yes) {
            cursor = row.number + 1;
            if (!board->find()) return boardGone(*board, row.number);
        }
    }
    // Reached on q, end of input, or when no open row is left. The board is finished with the
    // summary's status.
    return board->finish(endOfRun(runner.progress(), plan.id, total, passedNow, anyFailed));
}

}  // namespace tevra::cli
