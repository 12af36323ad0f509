// tevra-cli job lane: one board of a station. It writes the rows the station tells it to take
// and says what happens on its board, one JSON line at a time; the rows and their events go
// through the same job progress and history as job run.
#include <QCoreApplication>
#include <QUuid>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "app/cli_job_board.h"
#include "app/cli_job_shared.h"
#include "jobs/job_runner.h"
#include "jobs/lane_message.h"

namespace tevra::cli {

namespace {

using jobs::JobBoard;
using jobs::LaneCommand;
using jobs::LaneMessage;
using Kind = LaneMessage::Kind;

// False once the station no longer reads: the lane has nobody to work for.
bool say(const LaneMessage& m) {
    // Counts the message as said only if every byte was written and the flush succeeded. A short
    // write or a failed flush is taken to mean the station has gone.
    const QByteArray line = jobs::encodeMessage(m);
    return std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) ==
               static_cast<std::size_t>(line.size()) &&
           std::fflush(stdout) == 0;
}

bool sayText(Kind kind, const QString& message) {
    LaneMessage m;
    m.kind = kind;
    m.message = message;
    return say(m);
}

// The Ready line carries the job's identity, its row count, the link kind and the runner's claim:
// lane, runner identity and process id.
bool sayReady(const QString& job, int rows, const jobs::RunnerClaim& claim, const QString& link) {
    LaneMessage ready;
    ready.kind = Kind::Ready;
    ready.job = job;
    ready.rows = rows;
    ready.port = claim.lane;
    ready.link = link;
    ready.runner = claim.runner;
    ready.pid = claim.process;
    return say(ready);
}

bool sayResult(int row, const JobBoard::Outcome& o) {
    LaneMessage result;
    result.kind = Kind::Result;
    result.row = row;
    result.passed = o.passed;
    // The message holds the board's collected messages for that transfer, joined by newlines.
    result.message = QString::fromStdString(o.message);
    return say(result);
}

// The station hears of the outage on the lane; the lane holds still until it is over.
bool waitOnLane(jobs::JobRunner& runner, const QString& cause) {
    LaneMessage lost;
    lost.kind = Kind::ServerLost;
    lost.kept = runner.kept();
    // Keeps only the cause's first line, cut to 200 characters, so "timeout\ndetail" becomes
    // "timeout".
    lost.message = cause.section('\n', 0, 0).left(200);
    if (!say(lost)) return false;
    // Blocks in the runner until the server answers; ServerBack is said only after that.
    runner.waitForServer(cause);
    LaneMessage back;
    back.kind = Kind::ServerBack;
    return say(back);
}

// The station's lines on stdin, read while Ctrl+C (and the station's SIGTERM) stays live.
class CommandReader {
  public:
    // The next line; nullopt at the end of input.
    std::optional<QByteArray> next() {
        // Each turn first hands out a complete line from the buffer, then waits up to 100 ms for
        // input. The short wait means Qt events and checkInterrupt run at least that often, so
        // Ctrl+C and SIGTERM take effect while stdin is silent.
        for (;;) {
            const qsizetype nl = buffer_.indexOf('\n');
            if (nl >= 0) {
                QByteArray line = buffer_.left(nl);
                buffer_.remove(0, nl + 1);
                if (skipping_) {
                    skipping_ = false;
                    // The end of a discarded overlong line yields kLaneLineMax + 1 'x' bytes, one
                    // past the limit. The caller thus gets a line longer than the limit rather
                    // than the line's tail.
                    return QByteArray(jobs::kLaneLineMax + 1, 'x');
                }
                return line;
            }
            // When the buffer holds more than kLaneLineMax bytes with no newline, it is dropped
            // and skipping_ is set, so the buffer stays bounded however long the line is.
            if (buffer_.size() > jobs::kLaneLineMax) {
                // The rest of an overlong line is thrown away as it comes.
                buffer_.clear();
                skipping_ = true;
            }
            struct pollfd fd {
                STDIN_FILENO, POLLIN, 0
            };
            const int ready = ::poll(&fd, 1, 100);
            QCoreApplication::processEvents();
            checkInterrupt();
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            // An interrupted or not-ready read is retried. Zero bytes means end of input, and any
            // partial last line without a newline is then dropped.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, n);
        }
    }

  private:
    // Bytes already read but not yet handed out as a line.
    QByteArray buffer_;
    bool skipping_ = false;
};

}  // namespace

// Validates the options, opens the job and the board, starts the runner and says Ready. It then
// answers one stdin command at a time until stop, end of input or a failure ends it, each exit
// going through board->finish.
int runJobLane(const QStringList& args) {
    const auto declare = [](QCommandLineParser& parser) {
        parser.setApplicationDescription(jobDescription(
            "One lane of tevra-station: the board on --port or --lpt, the rows of JOB taken "
            "one at a time. Reads commands on stdin and writes what happens on stdout, one "
            "JSON object a line: {\"cmd\":\"take\"} writes and verifies the next open row and "
            "records it; {\"cmd\":\"stop\"} ends the lane. Not meant to be run by hand."));
        parser.addOption(historyOption(HistoryUse::Job));
        parser.addOption(allowReusedOption());
        parser.addOption({jobs::kLaneStationOption,
                          "the station's name in the history (default: this machine's)", "NAME"});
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
    // An option given with an empty value is a usage error that names the option.
    for (const char* option : {jobs::kLaneHistoryOption, jobs::kLaneStationOption}) {
        if (p.isSet(option) && p.value(option).isEmpty()) {
            return usageError(QString("%1: --%2 needs a value").arg(args.first(), option));
        }
    }
    if (const QString why = stationNameProblem(p.value(jobs::kLaneStationOption)); !why.isEmpty()) {
        return usageError(QString("%1: --station is no station name: %2").arg(args.first(), why));
    }
    // A serial lane must be given its device explicitly.
    if (choice.kind == PortKind::Usb && choice.port.isEmpty()) {
        return usageError(
            QString("%1: a lane needs its board: --port DEVICE or --lpt DEVICE").arg(args.first()));
    }
    const QString job = p.positionalArguments().first();

    const bool allowReused = p.isSet(jobs::kLaneAllowReusedOption);
    jobs::OpenedJob opened;
    // A refusal is also told to the station as an Error line before the command's status is
    // returned.
    if (!prepareJob(args.first(), job, choice.trace, historyOf(p), allowReused, &opened, &status)) {
        sayText(Kind::Error, "the job was refused; nothing was written");
        return status;
    }
    const jobs::JobPlan& plan = opened.plan;
    const int total = static_cast<int>(plan.rows.size());

    auto board = openJobBoard(choice, &status);
    if (!board) return status;
    // Until a row is claimed, an interrupt reports that nothing was written.
    board->setInterruptNote("nothing was written to the pager");
    // When no board answers, the lane says Gone and ends with kExitNoBoard after finishing the
    // trace.
    if (!board->find()) {
        sayText(Kind::Gone, "no board answers on " + choice.port);
        return board->finish(kExitNoBoard);
    }
    // The runner's claim is made of a fresh UUID, the station name (--station or this machine's),
    // the board's port and this process's id.
    jobs::JobRunner runner(
        opened, *board,
        {QUuid::createUuid().toString(QUuid::WithoutBraces),
         p.isSet(jobs::kLaneStationOption) ? p.value(jobs::kLaneStationOption) : stationName(),
         board->port(), static_cast<std::int64_t>(::getpid())},
        runnerOptions("tevra-station", allowReused));
    const jobs::RunnerClaim& claim = runner.claim();
    QString why;
    // why is captured by reference, so the message uses whatever the last failing call left in it.
    auto historyFailed = [&](const QString& what) {
        sayText(Kind::Error, what + ": " + why);
        return board->finish(fail(what + ": " + why));
    };
    bool spoolFailed = false;
    if (!runner.start(&spoolFailed, &why)) {
        return historyFailed(spoolFailed ? "cannot send the spool" : "cannot read the history");
    }
    // If the station cannot read Ready, there is nobody to work for and the lane ends as failed.
    if (!sayReady(plan.id, total, claim, board->linkKind())) {
        return board->finish(kExitFailed);
    }

    int current = 0;
    // Progress lines name the row held in current, which the claim callback sets. A failed
    // progress write is ignored here; the next say whose result is checked will notice.
    board->setProgress([&current](JobBoard::Phase phase, int percent) {
        LaneMessage m;
        m.kind = Kind::Progress;
        m.row = current;
        m.verifying = phase == JobBoard::Phase::Verifying;
        m.percent = percent;
        say(m);
    });
    CommandReader reader;
    for (;;) {
        const auto line = reader.next();
        if (!line) return board->finish(kExitSuccess);  // the station went away
        // Blank lines are ignored. A line that does not decode gets an Error reply and the lane
        // keeps reading, unless that reply cannot be written.
        if (line->trimmed().isEmpty()) continue;
        const auto command = jobs::decodeCommand(*line, &why);
        if (!command) {
            if (!sayText(Kind::Error, "not a command: " + why)) return board->finish(kExitFailed);
            continue;
        }
        if (*command == LaneCommand::Stop) {
            LaneMessage bye;
            bye.kind = Kind::Bye;
            // Whether Bye reaches the station is not checked, since the lane ends either way.
            say(bye);
            return board->finish(kExitSuccess);
        }
        // Tells the station which row the lane took, before the board is touched.
        const auto claimed = [&](int row) {
            // Rows are numbered from 1, so row 3 takes its capcodes from plan.rows.at(2). The
            // interrupt note changes only after the station has heard the claim.
            current = row;
            LaneMessage m;
            m.kind = Kind::Claimed;
            m.row = row;
            m.rows = total;
            m.capcodes = QString::fromStdString(
                jobs::JobPlan::capcodeText(plan.rows.at(static_cast<std::size_t>(row - 1))));
            if (!say(m)) return false;
            board->setInterruptNote("pager " + std::to_string(row) +
                                    " may hold a partly written table; its row is written again");
            return true;
        };
        jobs::JobRunner::Row taken;
        auto asked = runner.take(1, false, &taken, &why, claimed);
        // Each ServerLost answer is reported on the lane and waited out, then the same take is
        // asked again, for as long as the server keeps being lost.
        while (asked == jobs::JobRunner::Asked::ServerLost) {
            // The take is answered once the server is back.
            if (!waitOnLane(runner, why)) return board->finish(kExitFailed);
            asked = runner.take(1, false, &taken, &why, claimed);
        }
        if (asked == jobs::JobRunner::Asked::Failed)
            return historyFailed("cannot write the history");
        using RowKind = jobs::JobRunner::Row::Kind;
        // With no open row left, the station hears None and the lane waits for the next command.
        if (taken.kind == RowKind::None) {
            LaneMessage none;
            none.kind = Kind::None;
            if (!say(none)) return board->finish(kExitFailed);
            continue;
        }
        if (taken.kind == RowKind::Stopped) return board->finish(kExitFailed);
        const JobBoard::Outcome& o = taken.outcome;
        // A passed pager that could not be recorded ends with kExitNotRecorded, a failed one with
        // kExitFailed; either way the station gets an Error line first.
        if (taken.kind == RowKind::NotRecorded) {
            const QString what = QString("pager %1 %2 but was not recorded in the history %3")
                                     .arg(current)
                                     .arg(o.passed ? "passed" : "failed", runner.store().path());
            sayText(Kind::Error, what + ": " + taken.why);
            fail(what + ": " + taken.why);
            return board->finish(o.passed ? kExitNotRecorded : kExitFailed);
        }
        // The row is over, so an interrupt from here on reports that nothing was written.
        board->setInterruptNote("nothing was written to the pager");
        // A failure may be the board going away: asked before the result is said, so that
        // the station hears both together and sends no take between them.
        const bool gone = !o.passed && !board->find();
        if (!sayResult(current, o)) return board->finish(kExitFailed);
        // When taken.spooled is set, the lane reports an outage with taken.why and waits for the
        // server before reading the next command.
        if (taken.spooled && !waitOnLane(runner, taken.why)) return board->finish(kExitFailed);
        // Gone is said after the result, so the station hears of the row's failure before the lane
        // ends.
        if (gone) {
            sayText(Kind::Gone, "the board no longer answers on " + claim.lane);
            return board->finish(kExitNoBoard);
        }
    }
}

}  // namespace tevra::cli
