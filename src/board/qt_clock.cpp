/*
 * Time counts from construction, and a sleep of zero or less returns at once.
 */
#include "board/qt_clock.h"

#include <QCoreApplication>
#include <QThread>

namespace tevra {

QtClock::QtClock() {
    timer_.start();
}

std::int64_t QtClock::nowMs() {
    return timer_.elapsed();
}

void QtClock::processEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void QtClock::sleepMs(int ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

}  // namespace tevra
