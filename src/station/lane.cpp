/*
 * Runs one lane's worker program under QProcess and turns what it prints into the lane's state,
 * counters and signals. The constructor wires the process's output, stderr, exit and start failure
 * to readLines, the stderr buffer, finished and lose. readLines splits stdout into lines and
 * passes each decoded message to handle, which moves the state only when the message fits the
 * current one; anything else ends the lane through lose. A watchdog ticks every second, and
 * checkHung kills a worker that stays silent past hangMs while busy_. finished picks a reason for
 * the end and reports a row the worker still held.
 */
#include "station/lane.h"

#include <sys/prctl.h>

#include <csignal>

namespace tevra::station {

namespace {

// Time a worker gets to end on its own after the Stop command before stop() kills it.
constexpr int kStopGraceMs = 5000;
constexpr int kWatchdogMs = 1000;

}  // namespace

Lane::Lane(Config config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    // A worker never outlives the station.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, &Lane::readLines);
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        errors_ += process_.readAllStandardError();
        // The stderr text is kept only to word an exit: past 8192 bytes only the last 4096 stay,
        // so a chatty worker cannot grow it without bound.
        if (errors_.size() > 8192) errors_ = errors_.right(4096);
    });
    connect(&process_, &QProcess::finished, this, &Lane::finished);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            lose("the lane's program " + config_.program +
                 " did not start: " + process_.errorString());
        }
    });
    watchdog_.setInterval(kWatchdogMs);
    connect(&watchdog_, &QTimer::timeout, this, &Lane::checkHung);
}

Lane::~Lane() {
    // Cut off before the kill, so the exit this causes reaches neither finished nor lose while the
    // lane is being destroyed.
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void Lane::start() {
    // A live worker is left alone: a second start would replace its process.
    if (process_.state() != QProcess::NotRunning) return;
    pending_.clear();
    errors_.clear();
    message_.clear();
    row_ = 0;
    rowOpen_ = false;
    percent_ = 0;
    const QStringList args =
        jobs::laneCommandLine({config_.job, config_.history, config_.station, config_.link,
                               config_.port, config_.allowReused});
    // busy_ is set so that the watchdog also counts silence while the worker starts.
    busy_ = true;
    // Each start gets a new run number, which stop's timer compares against.
    ++run_;
    lastHeard_.start();
    set(State::Starting);
    watchdog_.start();
    process_.start(config_.program, args);
}

bool Lane::take() {
    // Needs both the idle state and a running process; a Gone or ServerLost lane refuses.
    if (!idle() || process_.state() != QProcess::Running) return false;
    busy_ = true;
    lastHeard_.start();
    percent_ = 0;
    process_.write(jobs::encodeCommand(jobs::LaneCommand::Take));
    set(State::Writing);
    return true;
}

void Lane::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write(jobs::encodeCommand(jobs::LaneCommand::Stop));
    // Only this run of the worker: the lane may have started a new one by then.
    QTimer::singleShot(kStopGraceMs, this, [this, run = run_] {
        if (run == run_ && process_.state() != QProcess::NotRunning) process_.kill();
    });
}

void Lane::readLines() {
    pending_ += process_.readAllStandardOutput();
    lastHeard_.start();
    for (;;) {
        // Only complete lines are decoded: from "A\nB" the line "A" is handled and "B" waits in
        // pending_ for its newline.
        const qsizetype nl = pending_.indexOf('\n');
        if (nl < 0) break;
        const QByteArray line = pending_.left(nl);
        pending_.remove(0, nl + 1);
        QString why;
        const auto m = jobs::decodeMessage(line, &why);
        if (!m) {
            lose("the lane's program said something unreadable (" + why + ")");
            return;
        }
        handle(*m);
        // Once the lane is Gone and its process has ended, the rest of the buffer is not read.
        if (state_ == State::Gone && process_.state() == QProcess::NotRunning) return;
    }
    // What is left here has no newline yet; a remainder longer than kLaneLineMax ends the lane
    // rather than growing pending_.
    if (pending_.size() > jobs::kLaneLineMax) {
        lose("the lane's program said something unreadable (an overlong line)");
    }
}

void Lane::handle(const jobs::LaneMessage& m) {
    using Kind = jobs::LaneMessage::Kind;
    switch (m.kind) {
        case Kind::Ready:
            // An empty config jobId accepts whichever job the worker reports.
            if (!config_.jobId.isEmpty() && m.job != config_.jobId) {
                lose("the lane's program works on another job");
                return;
            }
            jobId_ = m.job;
            runner_ = m.runner;
            rows_ = m.rows;
            busy_ = false;
            set(State::Waiting);
            return;
        case Kind::Claimed:
            // A claim counts only after take() and while no row is open; any other claim falls
            // through to lose below.
            if (!busy_ || rowOpen_) break;
            row_ = m.row;
            rows_ = m.rows;
            capcodes_ = m.capcodes;
            rowOpen_ = true;
            lastFailed_ = false;
            message_.clear();
            percent_ = 0;
            set(State::Writing);
            return;
        case Kind::Progress:
            // Progress and Result must name the open row: a message about another row falls
            // through to lose below.
            if (!rowOpen_ || m.row != row_) break;
            percent_ = m.percent;
            set(m.verifying ? State::Verifying : State::Writing);
            return;
        case Kind::Result:
            if (!rowOpen_ || m.row != row_) break;
            rowOpen_ = false;
            busy_ = false;
            message_ = m.message;
            lastFailed_ = !m.passed;
            (m.passed ? passed_ : failed_) += 1;
            set(m.passed ? State::Passed : State::Failed);
            emit rowDone(m.row, m.passed);
            return;
        case Kind::None:
            if (!busy_ || rowOpen_) break;
            busy_ = false;
            set(State::NoRows);
            return;
        case Kind::Gone:
            lose(m.message);
            return;
        case Kind::Error:
            // Said before the worker ends, or of a command it could not read.
            message_ = m.message;
            emit changed();
            return;
        case Kind::Bye:
            return;
        case Kind::ServerLost:
            // Only the first ServerLost saves the state before it, so a repeated one does not
            // store ServerLost as the state to return to.
            if (state_ != State::ServerLost) {
                beforeLost_ = state_;
                busyBeforeLost_ = busy_;
                messageBeforeLost_ = message_;
            }
            // The worker is silent while it waits for the server: not hung.
            busy_ = false;
            kept_ = m.kept;
            message_ = QString("History server lost: %1 kept here (%2)").arg(m.kept).arg(m.message);
            set(State::ServerLost);
            return;
        case Kind::ServerBack:
            if (state_ != State::ServerLost) break;
            busy_ = busyBeforeLost_;
            // The clock restarts, so the time spent waiting for the server is not counted against
            // hangMs.
            lastHeard_.start();
            kept_ = 0;
            message_ = messageBeforeLost_;
            set(beforeLost_);
            emit serverBack();
            return;
    }
    // Reached by every case that breaks: the message was valid but did not fit the lane's state.
    lose("the lane's program said something out of turn");
}

void Lane::finished() {
    watchdog_.stop();
    busy_ = false;
    if (rowOpen_) {
        rowOpen_ = false;
        // Sent before the Gone check, so a lane already lost still gives its open row back.
        emit abandoned(jobId_, row_, runner_);
    }
    if (state_ == State::Gone) return;
    QString why = message_;
    // The reason is chosen in order: the lane's own message, else the last line of stderr, else
    // the exit status.
    if (why.isEmpty()) {
        const QList<QByteArray> lines = errors_.trimmed().split('\n');
        why = QString::fromLocal8Bit(lines.last());
    }
    if (why.isEmpty()) {
        why = process_.exitStatus() == QProcess::CrashExit
                  ? QString("the lane's program stopped")
                  : QString("the lane's program ended (status %1)").arg(process_.exitCode());
    }
    lose(why);
}

void Lane::checkHung() {
    if (!busy_ || process_.state() == QProcess::NotRunning) return;
    // hangMs is the lane's config (60000 ms by default); the watchdog checks this every second.
    if (lastHeard_.elapsed() < config_.hangMs) return;
    message_ =
        QString("the lane stopped answering for %1 s and was stopped").arg(config_.hangMs / 1000);
    process_.kill();
}

void Lane::lose(const QString& why) {
    // An exit that follows an earlier lose with the same reason does not append it a second time.
    if (state_ == State::Gone && message_.endsWith(why)) return;
    // The board's message of the row that failed stays in view above the reason.
    message_ = lastFailed_ && !message_.isEmpty() ? message_ + "\n" + why : why;
    lastFailed_ = false;
    set(State::Gone);
    if (process_.state() != QProcess::NotRunning) {
        // A worker that says nonsense or lost its board is no longer trusted with a pager.
        if (rowOpen_ || busy_) {
            // A worker holding a row or a pending take is killed at once; an idle one gets the
            // Stop command and its grace time.
            process_.kill();
        } else {
            stop();
        }
    }
}

void Lane::set(State s) {
    state_ = s;
    // Every state change emits changed, even to the same state, so percent updates reach the
    // panel.
    emit changed();
}

QString stateText(const Lane& lane) {
    switch (lane.state()) {
        case Lane::State::Starting:
            return "Starting";
        case Lane::State::Waiting:
            return "Waiting for pager";
        case Lane::State::Writing:
            return QString("Writing %1 %").arg(lane.percent());
        case Lane::State::Verifying:
            return QString("Verifying %1 %").arg(lane.percent());
        case Lane::State::Passed:
            return "PASS";
        case Lane::State::Failed:
            return "FAIL";
        case Lane::State::NoRows:
            return "No pending rows";
        case Lane::State::Gone:
            return "Board gone";
        case Lane::State::ServerLost:
            return "History server lost";
    }
    return {};
}

}  // namespace tevra::station
