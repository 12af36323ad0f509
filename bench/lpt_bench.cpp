// Whole-table write, verify and read over the parallel-port board's EEPROM bus with the real
// bit delay, against the EEPROM bus model (or, with --ppdev DEVICE, a real port device).
// Prints the bus time of each transfer against its floor, the bit delays its routines need
// times 75 us, and the spread of single bit delays. The transfers show their progress in a
// window as the program's transfer window does, and paint it as they go: that time counts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include "result_line.h"

#include "board/bit_timer.h"
#include "board/lpt_bus.h"
#include "board/lpt_transfer.h"
#include "board/ppdev_parallel_port.h"
#include "board/qt_clock.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "table/factory.h"
#include "transfer/progress_bar.h"

namespace {

using namespace tevra;
using Steady = std::chrono::steady_clock;

// Bit delays of the bus routines.
constexpr long kStart = 3;
constexpr long kStop = 3;
constexpr long kByteOut = 27;
constexpr long kByteIn = 19;
constexpr long kPoll = kStart + kByteOut;  // one refused try of the ACK polling
// Three byte-outs between two starts, 3 + 81 + 3 = 87 delays; read pays it on every page and
// verify pays it once for the whole table.
constexpr long kOpening = kStart + 3 * kByteOut + kStart;
constexpr long kBusCheck = kStop;
// Whole 16-byte pages of the table. For the 912 bytes the report line names, that is 57 pages, and
// the write and read sums below count per page.
constexpr long kPages = (TableBound + 1) / 16;

// Per page the write counts a stop, a start, two byte-outs and sixteen data byte-outs: 3 + 3 + 54
// + 432 = 492. With 57 pages that is 3 + 28044 + 3 = 28050 delays, about 2.10 s at 75 us, before
// any ACK polls.
constexpr long kWriteDelays =
    kBusCheck + kPages * (kStop + kStart + 2 * kByteOut + 16 * kByteOut) + kStop;
// Read reopens the bus on every page but takes each byte in once: 3 + 57 x 87 + 912 x 19 + 3 =
// 22293 delays for the 912-byte table.
constexpr long kReadDelays = kBusCheck + kPages * kOpening + (TableBound + 1) * kByteIn + kStop;
// Verify opens once and reads straight through: 3 + 87 + 17328 + 3 = 17421 delays.
constexpr long kVerifyDelays = kBusCheck + kOpening + (TableBound + 1) * kByteIn + kStop;

// The operation text and the progress bar in a shown window, counting their paints.
class PaintedView : public QObject, public TransferView {
  public:
    // The label and bar have the window as parent, so the window, declared first, deletes them.
    // The filter is on those two, so their own paints are counted and the window's are not.
    // Showing the window here makes the transfers repaint a visible window.
    PaintedView() {
        window_.resize(352, 224);
        label_->setGeometry(39, 40, 272, 40);
        bar_->setGeometry(39, 112, 272, 21);
        bar_->installEventFilter(this);
        label_->installEventFilter(this);
        window_.show();
    }
    void setProgressMax(int max) override { bar_->setMax(max); }
    void setProgressPosition(int position) override { bar_->setPosition(position); }
    // Colour changes are dropped, so they add no painting to the figures.
    void setProgressColour(BarColour) override {}
    void setOperationText(const std::string& text) override {
        label_->setText(QString::fromStdString(text));
    }
    long paints = 0;

  protected:
    // Counts paints of the label and the bar, then passes every event on, since the base filter
    // returns false.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget window_;
    QLabel* label_ = new QLabel(&window_);
    PB* bar_ = new PB(&window_);
};

// Passes each wait to the steady timer and counts it, so a transfer's change in waits is the
// number of bit delays its routines asked for. Calls made straight on inner are not counted.
class CountingSteadyTimer : public BitTimer {
  public:
    SteadyBitTimer inner;
    long waits = 0;
    void calibrate() override { inner.calibrate(); }
    void wait() override {
        ++waits;
        inner.wait();
    }
};

struct Stats {
    double mean = 0, sd = 0, min = 0, max = 0, median = 0, p99 = 0;
};

// CPU time of the calling thread alone: time spent busy-waiting counts, time the thread was off
// the CPU does not.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Takes the vector by value and sorts the copy. The standard deviation divides by n, not n - 1,
// and the median is the upper middle value for an even count. p99 takes index n x 99 / 100,
// clamped to the last, so 20000 samples give index 19800 and 3 samples give the maximum. An empty
// vector gives all zeros.
Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    double sq = 0;
    for (double x : v) sq += (x - s.mean) * (x - s.mean);
    s.sd = std::sqrt(sq / static_cast<double>(v.size()));
    s.min = v.front();
    s.max = v.back();
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    return s;
}

// One transfer kind: the sum of its routines' delays, and one entry per run in each vector, pushed
// in the same order by the run loop.
struct Op {
    const char* name;
    long routineDelays;
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<long> counted;
    std::vector<long> polls;
    std::vector<long> paints;
};

}  // namespace

int main(int argc, char** argv) {
    // Without a display, Qt runs on the offscreen platform so the window can still be shown and
    // painted.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    int runs = 3;
    std::string device;
    // Any argument other than --help, or --ppdev with a device after it, is taken as the run count
    // through atoi, at least 1. So a trailing --ppdev with nothing after it sets one run.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ppdev") == 0 && i + 1 < argc) {
            device = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: tevra_lpt_bench [RUNS] [--ppdev DEVICE]\n");
            return 0;
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }

    EepromBusModel eeprom;
    eeprom.writeCyclePolls = 2;  // some 5 ms of storing at 2.3 ms a try
    eeprom.recordEvents = false;
    ModelParallelPort modelPort;
    PpdevParallelPort ppdev;
    // The model port is the default. Naming a device swaps in the port device; the EEPROM model is
    // then not on the bus and its refusal count is not used.
    ParallelPortIo* port = &modelPort;
    if (device.empty()) {
        device = "virtual";
        // Registers the model under the name virtual, which the probe and the report then use.
        modelPort.addDevice(device, eeprom);
    } else {
        port = &ppdev;
    }
    QtClock clock;
    CountingSteadyTimer timer;
    RecordingMessageBoxes boxes;
    PaintedView view;
    // Lets the window's first show and paint happen before any transfer is timed.
    QApplication::processEvents();
    LptBus bus{*port, timer, clock, boxes};
    bool failed = false;
    // failed is shared by reference with the transfer object and read after each operation.
    LptTransfer lpt{bus, view, failed};

    // Calibration comes before the probe and before any timed run, so its time never counts in the
    // figures.
    bus.CalibrateBitDelay();
    bus.LptDevice = device;
    if (!bus.LptProbe(device)) {
        std::fprintf(stderr, "tevra_lpt_bench: no board on %s %s\n", device.c_str(),
                     port->errorText().c_str());
        return 1;
    }

    const PagerTable table = factoryImage();
    PagerTable readBack;
    Op ops[] = {{"write", kWriteDelays, {}, {}, {}, {}, {}},
                {"verify", kVerifyDelays, {}, {}, {}, {}, {}},
                {"read", kReadDelays, {}, {}, {}, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Op& op : ops) {
            // Counters are snapshotted before each operation and only their differences are kept,
            // so runs and operations do not mix.
            const long wait0 = timer.waits;
            const int refused0 = eeprom.busyRefusals();
            const long paints0 = view.paints;
            boxes.clear();
            const double cpu0 = threadCpuSeconds();
            const auto t0 = Steady::now();
            // The operation is picked by the first letter of its name, so the names in ops must
            // keep w for write, v for verify and any other letter for read.
            if (op.name[0] == 'w') {
                lpt.lpt_writeall(table, 0, TableBound);
            } else if (op.name[0] == 'v') {
                lpt.lpt_verify(table, 0, TableBound);
            } else {
                // Each read overwrites readBack, and only the last read is compared with the table
                // after the loop.
                lpt.lpt_readall(0, TableBound, readBack, {});
            }
            const auto t1 = Steady::now();
            // CPU time is recorded before the failure check. A failure ends the program with
            // status 1 and the last message box text, if any.
            op.cpu.push_back(threadCpuSeconds() - cpu0);
            if (failed) {
                std::fprintf(stderr, "tevra_lpt_bench: %s failed: %s\n", op.name,
                             boxes.texts().empty() ? "" : boxes.texts().back().c_str());
                return 1;
            }
            op.paints.push_back(view.paints - paints0);
            // On a real port the polls are derived from this count. For example, a write counting
            // 28110 gives (28110 - 28050) / 30 = 2 polls, with integer division dropping any
            // remainder.
            const long counted = timer.waits - wait0;
            op.seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
            op.counted.push_back(counted);
            // On a real port the polls show only in the count.
            op.polls.push_back(port == &modelPort ? eeprom.busyRefusals() - refused0
                                                  : (counted - op.routineDelays) / kPoll);
        }
    }
    // The read-back is checked once, after all runs.
    if (readBack != table) {
        std::fprintf(stderr, "tevra_lpt_bench: the pager read back differs\n");
        return 1;
    }

    const double bitDelay = 75e-6;
    std::printf("Whole table (912 bytes) on %s, %d run(s); floor = bit delays x 75 us\n",
                device.c_str(), runs);
    // The bit delay is a busy wait: a transfer that did not have the CPU to itself (cpu %
    // below 100) was stretched by other programs.
    std::printf("%-7s %7s %6s %8s %9s %9s %9s %9s %7s %7s %7s %6s %6s\n", "op", "delays", "polls",
                "counted", "floor ms", "mean ms", "min ms", "max ms", "mean/fl", "min/fl", "cpu/fl",
                "cpu %", "paints");
    bool withinGoal = true;
    for (const Op& op : ops) {
        // The report uses the last run's polls and counts, while the times are averaged over all
        // runs.
        const long polls = op.polls.back();
        // The floor adds kPoll for each refused try to the routines' sum. With 2 polls, a write
        // needs 28050 + 60 = 28110 delays, 2.108 s.
        const long need = op.routineDelays + polls * kPoll;
        const double floor = static_cast<double>(need) * bitDelay;
        const Stats s = stats(op.seconds);
        const Stats c = stats(op.cpu);
        const double ratio = s.mean / floor;
        // Goal: each of the three operations has a mean time of at most 1.1 times its floor.
        withinGoal = withinGoal && ratio <= 1.1;
        // "count differs" flags a last run whose counted waits are not the routines plus whole
        // polls. On a real port that is the remainder left by the poll division.
        std::printf("%-7s %7ld %6ld %8ld %9.1f %9.1f %9.1f %9.1f %7.3f %7.3f %7.3f %6.1f %6ld%s\n",
                    op.name, op.routineDelays, polls, op.counted.back(), floor * 1e3, s.mean * 1e3,
                    s.min * 1e3, s.max * 1e3, ratio, s.min / floor, c.mean / floor,
                    100.0 * c.mean / s.mean, op.paints.back(),
                    op.counted.back() == need ? "" : "  (count differs)");
        tevra::bench::result(std::string("lpt_") + op.name + "_ms", s.mean * 1e3, "ms");
        tevra::bench::result(std::string("lpt_") + op.name + "_ratio", ratio, "x");
    }

    // Single bit delays, each timed on its own.
    constexpr int kSamples = 20000;
    std::vector<double> us;
    us.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const auto t0 = Steady::now();
        // Calls inner directly, so these samples leave timer.waits alone. Each sample also spans a
        // steady clock read, whose cost is printed.
        timer.inner.wait();
        const auto t1 = Steady::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const Stats d = stats(us);
    // 67.5 to 82.5 us is 75 us plus or minus 10 %.
    const auto within =
        std::count_if(us.begin(), us.end(), [](double x) { return x >= 67.5 && x <= 82.5; });
    std::printf(
        "BitDelay: %d samples, mean %.2f us, sd %.2f us, median %.2f us, min %.2f us, "
        "p99 %.2f us, max %.2f us, %.2f %% within 75 us +/- 10 %%; clock read %lld ns\n",
        kSamples, d.mean, d.sd, d.median, d.min, d.p99, d.max,
        100.0 * static_cast<double>(within) / kSamples,
        static_cast<long long>(timer.inner.clockReadCost().count()));
    // Only the mean of the single delays enters the goal. The exit status stays 0 whether or not
    // the goals are met.
    withinGoal = withinGoal && d.mean >= 67.5 && d.mean <= 82.5;
    tevra::bench::result("lpt_bit_delay_mean_us", d.mean, "us");
    tevra::bench::result("lpt_bit_delay_p99_us", d.p99, "us");
    std::printf("Goals (each transfer <= 1.1 x floor, mean BitDelay 75 us +/- 10 %%): %s\n",
                withinGoal ? "met" : "NOT met");
    return 0;
}
