#include "station/board_scanner.h"

#include <QDateTime>

#include <sys/prctl.h>

#include <csignal>

#include "jobs/lane_message.h"

namespace tevra::station {

namespace {

// A search of a few ports takes a second or two; one that takes this long is stuck.
constexpr int kScanLimitMs = 60000;

}  // namespace

BoardScanner::BoardScanner(QString program, std::function<QStringList()> skip, QObject* parent)
    : QObject(parent), program_(std::move(program)), skip_(std::move(skip)) {
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
        output_ += process_.readAllStandardOutput();
        if (output_.size() > 65536) output_.clear();  // no board list is that long
    });
    connect(&process_, &QProcess::readyReadStandardError, this,
            [this] { process_.readAllStandardError(); });
    connect(&process_, &QProcess::finished, this, &BoardScanner::done);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) emit scanned();
    });
    connect(&timer_, &QTimer::timeout, this, &BoardScanner::scan);
}

BoardScanner::~BoardScanner() {
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void BoardScanner::start(int intervalMs) {
    timer_.start(intervalMs);
    scan();
}

void BoardScanner::stop() {
    timer_.stop();
}

void BoardScanner::scan() {
    if (process_.state() != QProcess::NotRunning) {
        // Stuck: a port that hangs its open. The next scan tries again.
        if (QDateTime::currentMSecsSinceEpoch() - startedMs_ > kScanLimitMs) process_.kill();
        return;
    }
    askingParallel_ = false;
    next();
}

void BoardScanner::next() {
    QStringList args{"job", jobs::kBoardsVerb};
    if (askingParallel_) args << "--lpt";
    for (const QString& port : skip_()) args << "--skip" << port;
    output_.clear();
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    process_.start(program_, args);
}

void BoardScanner::done() {
    const QStringList skip = skip_();
    if (process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0) {
        for (const QByteArray& line : output_.split('\n')) {
            const auto board = jobs::parseBoardLine(line);
            // A lane may have taken the port while the search ran.
            if (board && !skip.contains(board->port)) emit found(board->link, board->port);
        }
    }
    if (parallel_ && !askingParallel_) {
        askingParallel_ = true;
        next();
        return;
    }
    emit scanned();
}

}  // namespace tevra::station
