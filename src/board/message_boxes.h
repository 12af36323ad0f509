#pragma once

#include <string>

namespace tevra {

enum class MessageIcon { None, Exclamation };

// Every message the technician sees goes through here, so tests can read and answer them.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // OK box; returns when the technician has closed it.
    virtual void ok(const std::string& text, MessageIcon icon = MessageIcon::None) = 0;
    // Yes/No box without icon; true for "Yes".
    virtual bool yesNo(const std::string& text) = 0;
};

}  // namespace tevra
