// The yardstick of the start-up benchmark: a bare main window shown maximized.
#include <QApplication>
#include <QMainWindow>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    tevra::bench::FirstPaint shown(&window);
    QApplication::instance()->installEventFilter(&shown);
    window.showMaximized();
    return QApplication::exec();
}
