#pragma once

#include <QElapsedTimer>

#include "board/clock.h"

namespace tevra {

// The monotonic clock and the running application's event loop.
class QtClock : public Clock {
  public:
    QtClock();
    std::int64_t nowMs() override;
    // Does nothing when no application object exists.
    void processEvents() override;
    void sleepMs(int ms) override;

  private:
    QElapsedTimer timer_;
};

}  // namespace tevra
