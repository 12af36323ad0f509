// Soak: a batch of pagers written through the real main and transfer windows (real message
// boxes, answered as they open) against tevra-board-sim without wire timing. Every pager must
// end in "Verify Success!" and the simulator's image must hold the next capcode of the batch;
// resident memory, open descriptors and Qt warnings are watched the whole way. Then
// `tevra-cli verify` runs again and again against the same simulator, whose memory and
// descriptors are read before and after.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench_support.h"
#include "board/board_messages.h"
#include "board/qt_clock.h"
#include "settings/capcode.h"
#include "table/factory.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"

namespace {

using tevra::PagerTable;

// Atomic because Qt may call the message handler from any thread.
std::atomic<int> gQtWarnings{0};
std::atomic<int> gPlatformNotices{0};
// The handler in place before countQtWarnings was installed; countQtWarnings forwards messages to
// it.
QtMessageHandler gPreviousHandler = nullptr;

// The offscreen platform cannot pass a window's size limits on and says so each time a window
// with a layout or a fixed size (every message box) is shown; a desktop platform takes them.
// Counted apart: it says nothing about the program.
constexpr const char* kOffscreenSizeHintsNotice =
    "This plugin does not support propagateSizeHints()";

// Debug and info messages are forwarded without being counted. The offscreen notice is counted
// apart and not forwarded, so it neither prints nor counts as a warning. Everything else counts as
// a warning and is forwarded.
void countQtWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
        // not a warning
    } else if (text == QLatin1String(kOffscreenSizeHintsNotice)) {
        ++gPlatformNotices;
        return;
    } else {
        ++gQtWarnings;
    }
    if (gPreviousHandler) gPreviousHandler(type, context, text);
}

struct ProcessFigures {
    long rssKib = -1;
    int fds = -1;
};

// Resident memory and open descriptors of a process ("self" or a pid), from /proc.
ProcessFigures processFigures(const std::string& pid) {
    // Both figures stay -1 when /proc cannot be read.
    ProcessFigures f;
    std::ifstream statm("/proc/" + pid + "/statm");
    long size = 0;
    long resident = 0;
    // The second field of statm is resident pages. With 4096-byte pages each counts 4 KiB, so 1000
    // pages give 4000 KiB.
    if (statm >> size >> resident) f.rssKib = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    std::error_code ec;
    int n = 0;
    // For self, the count includes this function's statm stream, still open, and the listing's own
    // descriptor. A failure part way through leaves fds at -1.
    for (std::filesystem::directory_iterator it("/proc/" + pid + "/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    if (!ec) f.fds = n;
    return f;
}

// start and end are set by the caller, which also seeds peak with start; see only raises the
// peaks.
struct Range {
    ProcessFigures start;
    ProcessFigures peak;
    ProcessFigures end;
    void see(const ProcessFigures& f) {
        peak.rssKib = std::max(peak.rssKib, f.rssKib);
        peak.fds = std::max(peak.fds, f.fds);
    }
};

// Answers every message box as the technician would (OK; No to a question) once it is up,
// and keeps its text.
class BoxAnswerer : public QObject {
  public:
    QStringList texts;
    int questions = 0;

  protected:
    // Installed on the application, it sees the Show of every object and acts only on message
    // boxes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                texts << box->text();
                // The click waits for the next turn of the event loop, inside the box's own loop.
                // It is tied to the box, so it is dropped if the box is deleted first.
                QTimer::singleShot(0, box, [this, box] {
                    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                        ok->click();
                    } else {
                        // A box without OK is counted as a question and answered No.
                        ++questions;
                        box->button(QMessageBox::No)->click();
                    }
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The first 912 bytes of the simulator's EEPROM, saved on request.
std::optional<PagerTable> boardImage(QProcess& sim, const QString& file) {
    // The simulator writes its EEPROM to the file it was started with, image here, and must reply
    // exactly "saved". A file shorter than the table gives nullopt.
    if (tevra::bench::boardSimCommand(sim, "save") != "saved") return std::nullopt;
    PagerTable t;
    std::ifstream in(file.toStdString(), std::ios::binary);
    in.read(reinterpret_cast<char*>(t.data()), static_cast<std::streamsize>(t.size()));
    if (!in) return std::nullopt;
    return t;
}

// The factory table with the given capcode stored at entry 0 as a short pair. The entries are then
// decoded back and passed to setFrame.
PagerTable pagerWithFirstCapcode(double capcode) {
    PagerTable t = tevra::factoryImage();
    bool rangeError = false;
    tevra::encodeCapcode(t, 0, capcode, tevra::PairType::Short, rangeError);
    tevra::CapcodeEntries entries;
    tevra::decodeCapcodes(t, tevra::PairTypes{}, entries);
    tevra::setFrame(t, entries, tevra::PairTypes{});
    return t;
}

// Truncates the file and reports the stream state after flushing.
bool writeFile(const QString& path, const PagerTable& t) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
    return static_cast<bool>(out.flush());
}

// Pager i of the batch must leave kFirstCapcode + i on the board, for example 1200049 for the
// fiftieth pager.
constexpr double kFirstCapcode = 1200000;

struct BatchOutcome {
    int verified = 0;   // pagers that ended in "Verify Success!" alone
    int onBoard = 0;    // pagers whose capcode the simulator holds in its turn
    int firstBad = -1;  // the first pager that went wrong, for the report
    Range self;
    double seconds = 0;
};

// Returns an outcome with zero counts if the board is missing or the first read fails.
BatchOutcome runBatch(int pagers, QProcess& sim, const std::string& device, const QString& image,
                      BoxAnswerer& answerer) {
    BatchOutcome out;
    tevra::QtMessageBoxes boxes;
    tevra::bench::FirstListedPorts ports(device);
    tevra::QtClock clock;
    // Held by unique_ptr so it can be destroyed before the end figures are taken.
    auto programmer =
        std::make_unique<tevra::Programmer>(tevra::PortKind::Usb, ports, clock, boxes);
    tevra::Form1& form = programmer->form();
    boxes.setParent(&form);
    programmer->load();
    form.showMaximized();
    QApplication::processEvents();
    // Any box already shown at start-up also counts as no board.
    if (programmer->api().BoardPort < 0 || !answerer.texts.isEmpty()) {
        std::fprintf(stderr, "soak: no board at start-up (%s)\n",
                     qPrintable(answerer.texts.join(" / ")));
        return out;
    }

    // The technician reads the pager, ticks the auto increase and writes in Write Mode.
    form.pagerCommand(tevra::TransferOpCode::Read);
    // The read must produce exactly one box: the read success message.
    if (answerer.texts != QStringList{QString::fromLatin1(tevra::kMsgReadSuccess)}) {
        std::fprintf(stderr, "soak: the first read failed (%s)\n",
                     qPrintable(answerer.texts.join(" / ")));
        return out;
    }
    form.selectModifyMode();
    form.ctl<QCheckBox>("optAuto1")->click();
    form.selectWriteMode();

    // The peaks start from the figures taken just before the batch.
    out.self.start = processFigures("self");
    out.self.peak = out.self.start;
    const QString verifySuccess = QString::fromLatin1(tevra::kMsgVerifySuccess);
    QElapsedTimer elapsed;
    int done = 0;
    bool stepping = false;
    // An interval of 0 fires whenever the event loop is idle. That lets the driver work the
    // transfer window from inside the nested loop that pagerCommand(Write) runs until the window
    // exits.
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        tevra::Form2* w = programmer->transferWindow();
        // stepping stops re-entry, since a click below runs message boxes whose loops fire this
        // timer again. The driver also waits until the transfer window exists, is in batch mode
        // and is idle.
        if (stepping || !w || !w->batchMode() || w->busy()) return;
        stepping = true;
        // Timing starts at the first write, not when the window opens.
        if (done == 0) elapsed.start();
        if (done == pagers) {
            driver.stop();
            out.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
            // Exit ends the window, and with it the pagerCommand(Write) call below.
            w->cmdExit->click();
            stepping = false;
            return;
        }
        answerer.texts.clear();
        // The click runs the whole write and verify, with its boxes answered, before it returns.
        w->cmdWrite->click();
        // A pager is good only when its sole box is the verify success message and the board holds
        // the expected capcode.
        bool good = answerer.texts == QStringList{verifySuccess};
        if (good) ++out.verified;
        const auto onBoard = boardImage(sim, image);
        const auto capcode =
            onBoard ? tevra::storedCapcode(*onBoard, 0, tevra::PairTypes{}) : std::nullopt;
        if (capcode && *capcode == kFirstCapcode + done) {
            ++out.onBoard;
        } else {
            good = false;
        }
        // Only the first bad pager is reported; later ones still count in the totals.
        if (!good && out.firstBad < 0) {
            out.firstBad = done;
            std::fprintf(stderr, "soak: pager %d: messages \"%s\", capcode on the board %.0f\n",
                         done + 1, qPrintable(answerer.texts.join(" / ")),
                         capcode ? *capcode : -1.0);
        }
        ++done;
        const ProcessFigures now = processFigures("self");
        out.self.see(now);
        // Progress is printed every 50 pagers.
        if (done % 50 == 0) {
            std::printf("pager %4d: RSS %ld KiB, %d fds, %.1f s\n", done, now.rssKib, now.fds,
                        static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
            std::fflush(stdout);
        }
        stepping = false;
    });
    driver.start();
    form.pagerCommand(tevra::TransferOpCode::Write);
    // Also stops the driver when the window closed before the batch ended.
    driver.stop();
    if (done != pagers) std::fprintf(stderr, "soak: the batch stopped after %d pagers\n", done);

    programmer.reset();
    // Objects queued for deleteLater are deleted now, so the end figures do not include them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    out.self.end = processFigures("self");
    out.self.see(out.self.end);
    return out;
}

struct CliOutcome {
    int failures = 0;
    double seconds = 0;
    ProcessFigures simBefore;
    ProcessFigures simAfter;
};

CliOutcome runCliVerifies(int runs, QProcess& sim, const std::string& device, const QString& image,
                          const QString& tableFile) {
    CliOutcome out;
    const auto onBoard = boardImage(sim, image);
    if (!onBoard || !writeFile(tableFile, *onBoard)) {
        std::fprintf(stderr, "soak: cannot take the board's image for tevra-cli\n");
        out.failures = runs;
        return out;
    }
    // The simulator's own figures, read before and after, show what many short client runs leave
    // behind in it.
    const std::string simPid = std::to_string(sim.processId());
    out.simBefore = processFigures(simPid);
    // The table file is the board image itself, so each verify should succeed.
    const QStringList args{"verify", tableFile, "--port", QString::fromStdString(device)};
    // The tevra-cli beside this program (so a copied set of programs runs as one).
    const QString program = QCoreApplication::applicationDirPath() + "/tevra-cli";
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < runs; ++i) {
        QProcess cli;
        cli.start(program, args);
        // Each run gets thirty seconds; a run that has not ended by then is killed and waited for.
        const bool finished = cli.waitForFinished(30000);
        const QByteArray said = cli.readAllStandardOutput() + cli.readAllStandardError();
        if (!finished || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0 ||
            !said.contains(tevra::kMsgVerifySuccess.data())) {
            if (!finished) {
                cli.kill();
                cli.waitForFinished();
            }
            // Only the first failure is printed; all failures are counted.
            if (out.failures++ == 0) {
                std::fprintf(stderr, "soak: tevra-cli verify run %d: exit %d, \"%s\"\n", i + 1,
                             cli.exitCode(), said.trimmed().constData());
            }
        }
        if ((i + 1) % 200 == 0) {
            std::printf("verify %4d: %d failed, %.1f s\n", i + 1, out.failures,
                        static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
            std::fflush(stdout);
        }
    }
    out.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    out.simAfter = processFigures(simPid);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Unlike the other benchmarks, this one chooses the offscreen platform even when a display
    // exists, unless a platform is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QApplication, so messages from its start-up are counted as well.
    gPreviousHandler = qInstallMessageHandler(countQtWarnings);
    QApplication app(argc, argv);
    // The pager and verify counts come from the arguments, with negative values clamped to 0.
    const int pagers = argc > 1 ? std::max(0, std::atoi(argv[1])) : 500;
    const int verifyRuns = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1000;

    // The directory and its files are removed when main returns: the image, the table file and the
    // batch log.
    QTemporaryDir dir;
    const QString image = dir.filePath("pager.eeprom");
    if (!dir.isValid() || !writeFile(image, pagerWithFirstCapcode(kFirstCapcode))) {
        std::fprintf(stderr, "soak: cannot write the pager image\n");
        return 1;
    }
    QProcess sim;
    // The simulator loads the pager image and saves back to the same file, which boardImage then
    // reads.
    const std::string device = tevra::bench::startBoardSim(sim, {"--load", image, "--save", image});
    if (device.empty()) {
        std::fprintf(stderr, "soak: tevra-board-sim did not start\n");
        return 1;
    }
    qputenv(tevra::kExtraPortsVariable, QByteArray::fromStdString(device));
    // The batch log of these pagers goes with the rest of the run, not into the user's folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    BoxAnswerer answerer;
    app.installEventFilter(&answerer);

    BatchOutcome batch;
    // With 0 pagers the batch is skipped, and its zero counts still pass the final check.
    if (pagers > 0) batch = runBatch(pagers, sim, device, image, answerer);
    // runCliVerifies runs even with 0 runs; it then only takes the board image.
    const CliOutcome cli = runCliVerifies(verifyRuns, sim, device, image, dir.filePath("t.tbl"));
    tevra::bench::stopBoardSim(sim);

    using tevra::bench::result;
    std::printf("platform %s; %d pagers, then %d tevra-cli verify runs\n",
                qPrintable(QGuiApplication::platformName()), pagers, verifyRuns);
    if (pagers > 0) {
        result("soak_pagers_verified", static_cast<long long>(batch.verified), "pagers");
        result("soak_pagers_on_board", static_cast<long long>(batch.onBoard), "pagers");
        result("soak_seconds", batch.seconds, "s");
        result("soak_ms_per_pager", batch.seconds * 1000 / pagers, "ms");
        result("soak_rss_start_kib", static_cast<long long>(batch.self.start.rssKib), "KiB");
        result("soak_rss_peak_kib", static_cast<long long>(batch.self.peak.rssKib), "KiB");
        result("soak_rss_end_kib", static_cast<long long>(batch.self.end.rssKib), "KiB");
        result("soak_fds_start", static_cast<long long>(batch.self.start.fds), "fds");
        result("soak_fds_peak", static_cast<long long>(batch.self.peak.fds), "fds");
        result("soak_fds_end", static_cast<long long>(batch.self.end.fds), "fds");
        result("soak_qt_warnings", static_cast<long long>(gQtWarnings), "warnings");
        result("soak_offscreen_size_hint_notices", static_cast<long long>(gPlatformNotices),
               "notices");
        result("soak_unexpected_questions", static_cast<long long>(answerer.questions), "boxes");
    }
    if (verifyRuns > 0) {
        result("cli_verify_failures", static_cast<long long>(cli.failures), "runs");
        result("cli_verify_seconds", cli.seconds, "s");
        result("cli_verify_ms_per_run", cli.seconds * 1000 / verifyRuns, "ms");
        result("cli_sim_rss_before_kib", static_cast<long long>(cli.simBefore.rssKib), "KiB");
        result("cli_sim_rss_after_kib", static_cast<long long>(cli.simAfter.rssKib), "KiB");
        result("cli_sim_fds_before", static_cast<long long>(cli.simBefore.fds), "fds");
        result("cli_sim_fds_after", static_cast<long long>(cli.simAfter.fds), "fds");
    }
    // Platform notices do not affect the exit status. Qt warnings, unexpected questions, and any
    // bad pager or failed verify run give 1.
    const bool good = batch.verified == pagers && batch.onBoard == pagers && gQtWarnings == 0 &&
                      answerer.questions == 0 && cli.failures == 0;
    return good ? 0 : 1;
}
