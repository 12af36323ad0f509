// Pieces the window benchmarks share: the board simulator as a child process and a port list
// that puts the simulator's port first (so a start-up never waits on another port's time-out).
#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/qt_serial_ports.h"
#include "result_line.h"
#include "support/tree_path.h"

namespace tevra::bench {

#ifdef TEVRA_BOARD_SIM_PATH
// tevra-board-sim on a pseudo-terminal (the one beside this program, so a copied set of
// programs runs as one); its device path, or empty when it did not start.
inline std::string startBoardSim(QProcess& sim, const QStringList& args) {
    QString program = QCoreApplication::applicationDirPath() + "/tevra-board-sim";
    if (!QFileInfo::exists(program)) program = tevra::testing::treeFile(TEVRA_BOARD_SIM_PATH);
    sim.start(program, args);
    if (!sim.waitForStarted(10000)) return {};
    while (!sim.canReadLine()) {
        if (sim.state() == QProcess::NotRunning || !sim.waitForReadyRead(10000)) return {};
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed().toStdString();
}

// Sends one command line (save, unplug, plug) and returns the line it answers with.
inline std::string boardSimCommand(QProcess& sim, const char* command) {
    sim.write(command);
    sim.write("\n");
    while (!sim.canReadLine()) {
        if (sim.state() == QProcess::NotRunning || !sim.waitForReadyRead(10000)) return {};
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed().toStdString();
}

inline void stopBoardSim(QProcess& sim) {
    if (sim.state() == QProcess::NotRunning) return;
    sim.write("quit\n");
    if (!sim.waitForFinished(10000)) {
        sim.kill();
        sim.waitForFinished();
    }
}
#endif

// The machine's serial ports with `first` (listed through TEVRA_SERIAL_PORTS) moved to the
// front: the board search meets the board on the first port it tries.
class FirstListedPorts : public QtSerialPorts {
  public:
    explicit FirstListedPorts(std::string first) : first_(std::move(first)) {}
    std::vector<SerialPortEntry> portList() override {
        auto list = QtSerialPorts::portList();
        std::stable_partition(list.begin(), list.end(),
                              [this](const SerialPortEntry& e) { return e.device == first_; });
        return list;
    }

  private:
    std::string first_;
};

}  // namespace tevra::bench
