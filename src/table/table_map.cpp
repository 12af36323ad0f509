#include "table/table_map.h"

namespace tevra {

namespace {

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

}  // namespace

std::uint16_t frameMask(const PagerTable& t) {
    return static_cast<std::uint16_t>(t[at(kFrameMaskHigh)] << 8 | t[at(kFrameMaskLow)]);
}

void setFrameMask(PagerTable& t, std::uint16_t mask) {
    for (int j = 0; j <= kFrameMaskCopies; ++j) {
        const int offset = kFrameMaskCopyStride * j;
        t[at(kFrameMaskHigh + offset)] = static_cast<std::uint8_t>(mask >> 8);
        t[at(kFrameMaskLow + offset)] = static_cast<std::uint8_t>(mask & 0xFF);
    }
}

std::uint32_t slotWord(const PagerTable& t, int slot) {
    const int r = slotRecord(slot);
    return (static_cast<std::uint32_t>(t[at(r + 1)] & 0x1F) << 16) |
           (static_cast<std::uint32_t>(t[at(r + 2)]) << 8) | t[at(r + 3)];
}

bool slotLongFlag(const PagerTable& t, int slot) {
    return slotLongFlagField(slot).get(t) == 1;
}

void setSlotWord(PagerTable& t, int slot, std::uint32_t word, bool longFlag) {
    const int r = slotRecord(slot);
    const auto flag = static_cast<std::uint32_t>(longFlag ? 1u << kSlotLongFlagBit : 0u);
    t[at(r + 1)] = static_cast<std::uint8_t>(((word >> 16) & 0x1F) | flag);
    t[at(r + 2)] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    t[at(r + 3)] = static_cast<std::uint8_t>(word & 0xFF);
}

std::uint32_t readBigEndian(const PagerTable& t, int first, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | t[at(first + i)];
    return v;
}

void writeBigEndian(PagerTable& t, int first, int width, std::uint32_t value) {
    for (int i = width - 1; i >= 0; --i) {
        t[at(first + i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace tevra
