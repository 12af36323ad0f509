// Resize: the main window from its designed size to 1920x1080 and back, each step one full
// proportional relayout of every control (fonts included) and one paint of the window.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "board/qt_clock.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"

namespace {

struct Step {
    double layoutMs;  // resize and the relayout it sets off
    double frameMs;   // the same and the paint of the whole window
};

// One timer covers both figures, so frameMs includes layoutMs. processEvents delivers the resize
// and the relayout it posts, and repaint then paints the whole window at once.
Step resizeTo(QWidget& window, QSize size) {
    QElapsedTimer clock;
    clock.start();
    window.resize(size);
    QApplication::processEvents();
    const double layout = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    window.repaint();
    const double frame = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return {layout, frame};
}

}  // namespace

int main(int argc, char** argv) {
    // With no display and no platform chosen, the offscreen platform is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int runs = 30;
    // A first argument sets the number of round trips, at least 1. atoi gives 0 for anything that
    // is not a number, so such an argument means one run.
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));

    QProcess sim;
    // Returns the simulator's device name, or an empty string when it did not start.
    const std::string device = tevra::bench::startBoardSim(sim, {});
    if (device.empty()) {
        std::fprintf(stderr, "tevra_resize_bench: tevra-board-sim did not start\n");
        return 1;
    }
    qputenv(tevra::kExtraPortsVariable, QByteArray::fromStdString(device));
    tevra::QtMessageBoxes boxes;
    tevra::bench::FirstListedPorts ports(device);
    tevra::QtClock clock;
    int exitCode = 0;
    {
        // The programmer lives in this block, so it is destroyed before the simulator is stopped.
        tevra::Programmer programmer(tevra::PortKind::Usb, ports, clock, boxes);
        boxes.setParent(&programmer.form());
        tevra::Form1& form = programmer.form();
        const QSize designed = form.size();
        const QSize big(1920, 1080);
        programmer.load();
        form.show();
        QApplication::processEvents();
        resizeTo(form, big);  // first time through: fonts and caches warm up
        resizeTo(form, designed);

        std::vector<double> upLayout, upFrame, downLayout, downFrame;
        for (int i = 0; i < runs; ++i) {
            const Step up = resizeTo(form, big);
            // A size the window does not take sets exit status 1, but the timings are still
            // reported.
            if (form.size() != big) exitCode = 1;
            const Step down = resizeTo(form, designed);
            if (form.size() != designed) exitCode = 1;
            upLayout.push_back(up.layoutMs);
            upFrame.push_back(up.frameMs);
            downLayout.push_back(down.layoutMs);
            downFrame.push_back(down.frameMs);
        }
        using tevra::bench::median;
        std::printf("%dx%d <-> 1920x1080, %d round trips, medians; goal <= 16 ms each way\n",
                    designed.width(), designed.height(), runs);
        tevra::bench::result("resize_up_ms", median(upFrame), "ms");
        tevra::bench::result("resize_down_ms", median(downFrame), "ms");
        tevra::bench::result("resize_up_layout_ms", median(upLayout), "ms");
        tevra::bench::result("resize_down_layout_ms", median(downLayout), "ms");
    }
    tevra::bench::stopBoardSim(sim);
    if (exitCode) std::fprintf(stderr, "tevra_resize_bench: the window did not take its size\n");
    return exitCode;
}
