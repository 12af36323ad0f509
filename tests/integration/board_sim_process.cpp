/*
 * Runs the board simulator as a child process and keeps the device path it prints on startup. It
 * sends it one command per line and reads each answer line under a 10 s deadline. Each device path
 * it reports is opened and held until destruction, so its pty number cannot be handed to another
 * board meanwhile. stop() sends quit, kills the process if the deadline passes, and returns the
 * same result each time it is called.
 */
#include "integration/board_sim_process.h"
#include "support/tree_path.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <unistd.h>

namespace tevra::test {

namespace {

constexpr int kStartMs = 10000;

}  // namespace

BoardSimProcess::BoardSimProcess(const QStringList& args) {
    process_.start(tevra::testing::treeFile(TEVRA_BOARD_SIM_PATH), args);
    // If the process does not start, device_ stays empty, and hold() ignores an empty path.
    if (process_.waitForStarted(kStartMs)) device_ = readLine();
    hold(device_);
}

BoardSimProcess::~BoardSimProcess() {
    stop();
    // The descriptors are closed only after stop(), so the numbers stay held until the simulator
    // has gone.
    for (const int fd : held_) ::close(fd);
}

bool BoardSimProcess::holdDeviceNumber() {
    return hold(device_);
}

bool BoardSimProcess::hold(const QString& device) {
    if (device.isEmpty()) return false;
    if (heldDevices_.contains(device)) return true;
    // Never read: whatever the board sends goes to the program under test.
    const int fd =
        ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    held_.push_back(fd);
    heldDevices_ << device;
    return true;
}

QString BoardSimProcess::readLine() {
    QDeadlineTimer deadline(kStartMs);
    while (!process_.canReadLine()) {
        // Gives up with an empty line when the deadline passes or the process has exited, rather
        // than waiting on a process that will never write.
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
    const QString device = readLine();
    hold(device);
    return device;
}

QString BoardSimProcess::ask(const QByteArray& line) {
    command(line);
    return readLine();
}

int BoardSimProcess::stop() {
    // stopped_ lets the destructor call stop() again after an explicit call without sending quit a
    // second time.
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
