#include "integration/board_sim_process.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <unistd.h>

namespace tevra::test {

namespace {

constexpr int kStartMs = 10000;

}  // namespace

BoardSimProcess::BoardSimProcess(const QStringList& args) {
    process_.start(QStringLiteral(TEVRA_BOARD_SIM_PATH), args);
    if (process_.waitForStarted(kStartMs)) device_ = readLine();
}

BoardSimProcess::~BoardSimProcess() {
    stop();
    if (held_ >= 0) ::close(held_);
}

bool BoardSimProcess::holdDeviceNumber() {
    if (held_ < 0 && !device_.isEmpty()) {
        // Never read: whatever the board sends goes to the program under test.
        held_ =
            ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return held_ >= 0;
}

QString BoardSimProcess::readLine() {
    QDeadlineTimer deadline(kStartMs);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return {};
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

void BoardSimProcess::command(const QByteArray& line) {
    process_.write(line + "\n");
    process_.waitForBytesWritten(kStartMs);
}

QString BoardSimProcess::nextDevice() {
    return readLine();
}

QString BoardSimProcess::ask(const QByteArray& line) {
    command(line);
    return readLine();
}

int BoardSimProcess::stop() {
    if (stopped_) return process_.exitCode();
    stopped_ = true;
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    command("quit");
    if (!process_.waitForFinished(kStartMs)) {
        process_.kill();
        process_.waitForFinished();
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

}  // namespace tevra::test
