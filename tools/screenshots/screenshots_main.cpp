// Renders the main window (and the transfer window, once it exists) to PNG files for the
// documentation: tevra-screenshots OUTDIR [WIDTH HEIGHT]. Runs on any Qt platform,
// including offscreen and Xvfb.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "ui/form1.h"

namespace {

// Message boxes are answered at once and only reported.
class PrintingBoxes : public tevra::MessageBoxes {
public:
    void ok(const std::string& text, tevra::MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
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

    PrintingBoxes boxes;
    tevra::Form1 form(tevra::PortKind::Usb, boxes);
    form.load();
    form.show();
    form.resize(width, height);
    QApplication::processEvents();

    bool ok = save(form, out.filePath("main-window.png"));
    ok &= save(form, out.filePath("panel-code.png"));
    form.ctl<QPushButton>("EMoptStatus")->click();
    ok &= save(form, out.filePath("panel-status.png"));
    form.ctl<QPushButton>("EMoptPrompts")->click();
    ok &= save(form, out.filePath("panel-prompts.png"));
    return ok ? 0 : 1;
}
