#pragma once

#include <cstdint>

namespace tevra {

// TransferOp: the operation a Pager menu command asks of the transfer window.
enum class TransferOpCode : std::uint8_t { Read = 0, Write = 1, Verify = 2 };

}  // namespace tevra
