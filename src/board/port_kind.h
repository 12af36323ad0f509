#pragma once

namespace tevra {

// The board link a build drives; chosen at build time, "USB" in the shipped program.
enum class PortKind { Usb, Lpt };

}  // namespace tevra
