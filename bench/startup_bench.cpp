// Start-up: from process start to the main window painted, the programmer (board on the first
// listed port) against a bare main window shown maximized, alternating in the same run.
// Without a display the offscreen platform is used.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"

namespace {

// Milliseconds from starting `program` to its "shown" line; negative when it never came.
double timeToShown(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    // The child's standard error goes straight through to this program's, so only its standard
    // output is read here, where the "shown" line arrives.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    // The clock starts before the process is started, so the time to create and load the child
    // counts toward the result.
    clock.start();
    p.start(program, args);
    double ms = -1;
    // waitForReadyRead gives up after 30 s without new output or once the child ends; the
    // canReadLine test still drains whole lines already buffered. A partial line without its
    // newline goes round again to wait for more.
    while (p.waitForReadyRead(30000) || p.canReadLine()) {
        if (!p.canReadLine()) continue;
        if (p.readLine().trimmed() == "shown") {
            ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // The child is given up to 30 s to end by itself and is otherwise killed and reaped, so no
    // window from this start is still running when the next one is timed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 10;
    // The first argument sets the run count; anything that is not a positive number, as atoi reads
    // it, gives 1.
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));

    QProcess sim;
    // An empty device path means the simulator did not come up.
    const std::string device = tevra::bench::startBoardSim(sim, {"--wire-timing"});
    if (device.empty()) {
        std::fprintf(stderr, "tevra_startup_bench: tevra-board-sim did not start\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(tevra::kExtraPortsVariable, QString::fromStdString(device));
    // The offscreen platform is chosen only when no platform is forced and neither an X11 nor a
    // Wayland display is set.
    if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY") &&
        !env.contains("WAYLAND_DISPLAY")) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bare = dir + "/tevra_startup_bare";
    const QString programmer = dir + "/tevra_startup_programmer";
    const QStringList programmerArgs{QString::fromStdString(device)};

    // One unmeasured start of each fills the caches.
    timeToShown(bare, {}, env);
    timeToShown(programmer, programmerArgs, env);
    std::vector<double> b;
    std::vector<double> p;
    // Bare and programmer alternate within each run, so drift in machine load affects both series
    // alike.
    for (int i = 0; i < runs; ++i) {
        const double tb = timeToShown(bare, {}, env);
        const double tp = timeToShown(programmer, programmerArgs, env);
        // A single window that never showed ends the whole benchmark, after the simulator is
        // stopped.
        if (tb < 0 || tp < 0) {
            std::fprintf(stderr, "tevra_startup_bench: a window never showed (run %d)\n", i + 1);
            tevra::bench::stopBoardSim(sim);
            return 1;
        }
        b.push_back(tb);
        p.push_back(tp);
        std::printf("run %d: bare %.1f ms, programmer %.1f ms\n", i + 1, tb, tp);
    }
    tevra::bench::stopBoardSim(sim);

    const double mb = tevra::bench::median(b);
    const double mp = tevra::bench::median(p);
    std::printf("platform %s, %d alternating runs, medians; goal ratio <= 1.3\n",
                qPrintable(env.value("QT_QPA_PLATFORM", "(default)")), runs);
    tevra::bench::result("startup_bare_ms", mb, "ms");
    tevra::bench::result("startup_programmer_ms", mp, "ms");
    // The ratio of the two medians, e.g. programmer 130 ms over bare 100 ms gives 1.3, the goal's
    // limit.
    tevra::bench::result("startup_ratio", mp / mb, "x");
    return 0;
}
