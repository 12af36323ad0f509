// The programmer's window program. One source, two builds: the USB board and the
// parallel-port board (TEVRA_PORT_KIND_LPT).
#include <QApplication>

#include <cstdio>

#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"

namespace {

bool displayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return true;  // offscreen, vnc, ...
    }
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "tevra-programmer: no display (DISPLAY is not set); run it on a desktop, "
                     "or without one as: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
#ifdef TEVRA_PORT_KIND_LPT
    const tevra::PortKind kind = tevra::PortKind::Lpt;
#else
    const tevra::PortKind kind = tevra::PortKind::Usb;
#endif
    QApplication app(argc, argv);
    tevra::setUpApplication();
    tevra::QtMessageBoxes boxes;
    tevra::QtSerialPorts ports;
    tevra::QtClock clock;
    tevra::Programmer programmer(kind, ports, clock, boxes);
    boxes.setParent(&programmer.form());
    programmer.load();
    programmer.form().showMaximized();
    return QApplication::exec();
}
