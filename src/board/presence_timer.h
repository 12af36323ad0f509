#pragma once

namespace tevra {

// Switches the main window's board polling timer (Timer1) on and off.
class PresenceTimer {
  public:
    virtual ~PresenceTimer() = default;
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace tevra
