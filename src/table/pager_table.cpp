/*
 * Reads and writes bit fields inside single table bytes.
 */
#include "table/pager_table.h"

namespace tevra {

std::uint8_t PagerTable::GetField(std::int16_t address, std::uint8_t bit,
                                  std::uint8_t length) const {
    // E.g. byte 0b10110100, bit 2, length 3: the shift gives 0b00101101, and masking with 0b111
    // gives 5. Length 8 keeps the whole byte.
    const auto mask = static_cast<std::uint8_t>(~(0xFFu << length));
    const auto shifted = static_cast<std::uint8_t>(bytes_[address] >> bit);
    return static_cast<std::uint8_t>(shifted & mask);
}

void PagerTable::SetField(std::int16_t address, std::uint8_t bit, std::uint8_t value,
                          std::uint8_t length) {
    // E.g. bit 2, length 3: the mask is 0x1C and keep is 0xE3, so only bits 2..4 change.
    const std::uint32_t mask = ((1u << length) - 1u) << bit;
    const auto keep = static_cast<std::uint8_t>(mask ^ 0xFFu);
    // Not masked to the field's width: callers pass values that fit.
    const auto shifted = static_cast<std::uint8_t>(value << bit);
    bytes_[address] = static_cast<std::uint8_t>((bytes_[address] & keep) | shifted);
}

}  // namespace tevra
