#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

#include "support/child_process.h"

namespace tevra::test {

// tevra-board-sim running for one test; stopped (and its image saved) on destruction.
class BoardSimProcess {
  public:
    explicit BoardSimProcess(const QStringList& args = {});
    ~BoardSimProcess();
    BoardSimProcess(const BoardSimProcess&) = delete;
    BoardSimProcess& operator=(const BoardSimProcess&) = delete;

    // The device path it printed; empty when it did not start.
    QString device() const { return device_; }
    // Sends one command line (unplug, plug, quit).
    void command(const QByteArray& line);
    // The next device path it prints (after "plug").
    QString nextDevice();
    // Sends one command line and returns the line it answers with (after "save").
    QString ask(const QByteArray& line);
    // Asks it to quit and waits; its exit code, or -1 when it had to be killed.
    int stop();
    QByteArray errorOutput() { return process_.readAllStandardError(); }
    // Keeps the device's pty number from being handed to another test's board once this one
    // closes its line: a program still asking the old path (and holding its lock file, which
    // is named after the path) must find nothing there. Every device the board prints is held
    // so until this object goes; false when the device cannot be opened.
    bool holdDeviceNumber();
    // This process's descriptors that hold the devices' numbers: not the program's.
    const std::vector<int>& heldDescriptors() const { return held_; }

  private:
    QString readLine();
    bool hold(const QString& device);

    ChildProcess process_;
    QString device_;
    bool stopped_ = false;
    std::vector<int> held_;
    QStringList heldDevices_;
};

}  // namespace tevra::test
