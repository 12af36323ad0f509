// The programmer's start-up as its main() runs it, with the board on the first listed port;
// says "shown" once the main window has painted (the board search runs right after that).
#include <QApplication>

#include "bench_support.h"
#include "board/qt_clock.h"
#include "first_paint.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: tevra_startup_programmer BOARD-DEVICE\n");
        return 2;
    }
    QApplication app(argc, argv);
    tevra::QtMessageBoxes boxes;
    tevra::bench::FirstListedPorts ports(argv[1]);
    tevra::QtClock clock;
    tevra::Programmer programmer(tevra::PortKind::Usb, ports, clock, boxes);
    boxes.setParent(&programmer.form());
    tevra::bench::FirstPaint shown(&programmer.form());
    QApplication::instance()->installEventFilter(&shown);
    programmer.load(tevra::StartupSearch::AfterFirstPaint);
    programmer.form().showMaximized();
    return QApplication::exec();
}
