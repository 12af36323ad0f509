// Whole-table write plus verify against tevra-board-sim with 9600-baud wire timing. Prints the
// wall time against the protocol floor and the CPU time against the wall time.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "board/board_frame.h"
#include "board/iotm_api.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/usb_link.h"
#include "support/tree_path.h"
#include "table/factory.h"
#include "wire_floor.h"

namespace {

using namespace tevra;
using tevra::bench::result;
using tevra::bench::TransferFloor;
using tevra::bench::transferFloor;

// Measures CPU time used by every thread of this process only, not the simulator's; seconds plus
// nanoseconds scaled, so 2 s and 500,000,000 ns read as 2.5.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sums user and system time of children that have ended and been waited for, so it covers the
// simulator only after main has sent quit and waited for it to finish.
double childCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

}  // namespace

// Takes an optional run count as the first argument; atoi turns a non-number into 0 and the max
// lifts it to 1, so "0" or "x" gives one run and "5" gives five.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));

    QProcess sim;
    // Wire timing makes the simulator take real 9600-baud time per byte, which is what lets the
    // wall time be compared with the protocol floor.
    sim.start(tevra::testing::treeFile(TEVRA_BOARD_SIM_PATH), {"--wire-timing"});
    // The simulator's first output line is its device path, read just below.
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "board_bench: tevra-board-sim did not start\n");
        return 1;
    }
    const std::string device = QString::fromLocal8Bit(sim.readLine()).trimmed().toStdString();

    QtSerialPorts ports;
    QtClock clock;
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    RecordingTransferView view;
    IOTmAPI api(ports, clock, boxes, status, timer);
    UsbLink usb(api);
    // Transfers go through the BoardLink interface.
    BoardLink& link = usb;
    // The board search is pointed at the simulator's port number alone; if no board answers there,
    // the run ends with status 1.
    if (!api.UsbDetectPort(ports.numberOf(device))) {
        std::fprintf(stderr, "board_bench: no board on %s\n", device.c_str());
        return 1;
    }

    // Every run's wall time is divided by this floor, computed from the same timings the api uses.
    const TransferFloor f = transferFloor(api.timings());
    const double floor = f.total();
    std::printf("whole-table write + verify over %s with 9600-baud wire timing\n", device.c_str());
    std::printf(
        "protocol floor %.3f s: write %zu bytes on the wire = %.3f s; verify %d blocks, each "
        "the longer of its %d ms read pause and its request and reply on the wire (%zu bytes "
        "in all) = %.3f s\n",
        floor, f.writeBytes, f.writeSeconds, f.blocks, api.timings().readPauseMs, f.verifyBytes,
        f.verifySeconds);

    const PagerTable table = factoryImage();
    bool allOk = true;
    double worstRatio = 0;
    double worstCpuShare = 0;
    double worstWall = 0;
    // Each run writes the same factory table: boxes are cleared first so messages from an earlier
    // run are not counted again, then write and verify are timed separately.
    for (int run = 1; run <= runs; ++run) {
        boxes.clear();
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        link.writeAll(table, 0, TableBound, view);
        link.afterWrite();
        const bool wrote = !link.transferFailed();
        const auto t1 = std::chrono::steady_clock::now();
        // Verify only after a successful write; when the write failed, verifyWall measures little
        // more than transferFinished.
        if (wrote) link.verify(table, 0, TableBound, view);
        link.transferFinished();
        const auto t2 = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(t2 - t0).count();
        const double writeWall = std::chrono::duration<double>(t1 - t0).count();
        const double verifyWall = std::chrono::duration<double>(t2 - t1).count();
        const double cpu = cpuSeconds() - cpu0;
        // transferFailed is read again here so a failure during verify also marks the run as
        // failed.
        const bool ok = wrote && !link.transferFailed();
        allOk = allOk && ok;
        // Only the worst run is kept for each goal: a wall of 10.3 s on a 10.0 s floor gives 1.03,
        // inside the 1.05 goal.
        worstRatio = std::max(worstRatio, wall / floor);
        worstWall = std::max(worstWall, wall);
        // CPU share of wall, e.g. 0.2 s of CPU over 10 s wall is 0.02, printed as 2.00 %.
        worstCpuShare = std::max(worstCpuShare, cpu / wall);
        std::printf(
            "run %d: %s  wall %.3f s = %.3f x floor (write %.3f s, verify %.3f s)   "
            "CPU %.3f s = %.2f %% of wall\n",
            run, ok ? "Verify Success!" : "FAILED", wall, wall / floor, writeWall, verifyWall, cpu,
            100.0 * cpu / wall);
    }

    // The simulator must end and be waited for before childCpuSeconds can count its CPU time.
    sim.write("quit\n");
    sim.waitForFinished(10000);
    std::printf("tevra-board-sim CPU over all runs: %.3f s\n", childCpuSeconds());
    std::printf("goal wall <= 1.05 x floor: %s (worst %.3f)\n",
                worstRatio <= 1.05 ? "met" : "MISSED", worstRatio);
    std::printf("goal CPU <= 5 %% of wall: %s (worst %.2f %%)\n",
                worstCpuShare <= 0.05 ? "met" : "MISSED", 100.0 * worstCpuShare);
    result("usb_write_verify_worst_s", worstWall, "s");
    result("usb_write_verify_floor_s", floor, "s");
    result("usb_write_verify_ratio", worstRatio, "x");
    result("usb_cpu_share", 100.0 * worstCpuShare, "%");
    // The exit status reflects only whether every run verified; a missed goal is printed but still
    // returns 0.
    return allOk ? 0 : 1;
}
