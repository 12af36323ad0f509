#pragma once

#include <string>

#include "board/colour.h"

namespace tevra {

// The transfer window's progress bar and operation text, as the board operations see them.
class TransferView {
  public:
    virtual ~TransferView() = default;
    virtual void setProgressMax(int max) = 0;
    // May exceed the maximum; the bar is then full.
    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressColour(BarColour colour) = 0;
    virtual void setOperationText(const std::string& text) = 0;
};

}  // namespace tevra
