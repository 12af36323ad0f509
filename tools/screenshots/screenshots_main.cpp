// Renders the main window and the transfer window to PNG files for the documentation:
// tevra-screenshots OUTDIR [WIDTH HEIGHT]. Runs on any Qt platform (Xvfb, offscreen). The
// board is the scripted model the tests use, so no hardware and no timing are involved.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/scripted_serial_ports.h"
#include "transfer/form2.h"
#include "ui/programmer.h"

namespace {

// Message boxes are answered at once and reported; `onShown` may look at the screen first.
class PrintingBoxes : public tevra::MessageBoxes {
  public:
    std::function<void(const std::string&)> onShown;
    void ok(const std::string& text, tevra::MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        if (onShown) onShown(text);
    }
    bool yesNo(const std::string& text) override {
        std::fprintf(stderr, "question: %s (answered No)\n", text.c_str());
        return false;
    }
};

bool save(QWidget& w, const QString& path) {
    QApplication::processEvents();
    const bool ok = w.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "Usage: tevra-screenshots OUTDIR [WIDTH HEIGHT]\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(args[1])) {
        std::fprintf(stderr, "tevra-screenshots: cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    const int width = args.size() == 4 ? args[2].toInt() : 1280;
    const int height = args.size() == 4 ? args[3].toInt() : 800;

    tevra::FakeClock clock;
    tevra::ScriptedSerialPorts ports(clock);
    tevra::BoardModel board;
    ports.addPort(1).answerAs(board);
    PrintingBoxes boxes;
    tevra::Programmer programmer(tevra::PortKind::Usb, ports, clock, boxes);
    // The batch below is a picture, not a record: its log goes nowhere that lasts, and the
    // history gets nothing.
    QTemporaryDir logDir;
    programmer.batchLog().setPath(logDir.filePath("batch-log.csv"));
    programmer.history().setLocation(tevra::HistoryLocation::nowhere());
    programmer.load();
    tevra::Form1& form = programmer.form();
    form.show();
    form.resize(width, height);
    QApplication::processEvents();
    programmer.link().timer1Tick();  // the message line as the first poll leaves it

    bool ok = save(form, out.filePath("main-window.png"));
    form.ctl<QPushButton>("EMoptStatus")->click();
    ok &= save(form, out.filePath("panel-status.png"));
    form.ctl<QPushButton>("EMoptPrompts")->click();
    ok &= save(form, out.filePath("panel-prompts.png"));
    form.ctl<QPushButton>("EMoptCode")->click();
    ok &= save(form, out.filePath("panel-code.png"));

    // Every text must be whole at the designed size and on the common screens: the Code panel
    // and the Status panel (the densest two) at each.
    const int menu = form.height() - form.centralWidget()->height();
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"designed", QSize(form.DesignWidth, form.DesignHeight + menu)},
                 {"1024x600", QSize(1024, 600)},
                 {"1920x1080", QSize(1920, 1080)}};
    for (const auto& sz : sizes) {
        form.resize(sz.size);
        ok &= save(form, out.filePath(QStringLiteral("main-window-%1.png").arg(sz.name)));
        form.ctl<QPushButton>("EMoptStatus")->click();
        ok &= save(form, out.filePath(QStringLiteral("panel-status-%1.png").arg(sz.name)));
        form.ctl<QPushButton>("EMoptCode")->click();
    }
    form.resize(width, height);

    // A batch: the transfer window as the second pager's verify ends.
    form.ctl<QCheckBox>("optAuto1")->click();
    form.selectWriteMode();
    int verified = 0;
    boxes.onShown = [&](const std::string& text) {
        tevra::Form2* w = programmer.transferWindow();
        if (w && text == "Verify Success!" && ++verified == 2) {
            ok &= save(*w, out.filePath("transfer-batch.png"));
        }
    };
    QTimer batch;
    batch.setInterval(10);
    QObject::connect(&batch, &QTimer::timeout, [&] {
        tevra::Form2* w = programmer.transferWindow();
        if (!w || !w->batchMode()) return;
        batch.stop();
        w->cmdWrite->click();
        w->cmdWrite->click();
        w->cmdExit->click();
    });
    batch.start();
    form.pagerCommand(tevra::TransferOpCode::Write);
    if (verified < 2) {
        std::fprintf(stderr, "tevra-screenshots: the batch did not run\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
