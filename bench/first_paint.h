// The moment a window is shown: after the paint pass that first draws it, "shown" goes to
// stdout and the program quits.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace tevra::bench {

// Installed on the application after the window is made, it sees the window's first paint
// before the window's own filters do, so "shown" comes before anything the window queues then.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QObject* window) : window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // A zero timer runs once the whole pass (every child control) has painted.
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QObject* window_;
    bool seen_ = false;
};

}  // namespace tevra::bench
