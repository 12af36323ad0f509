#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tevra {

// Sizes of the three blocks the table is made of.
inline constexpr std::size_t kConfigBlockSize = 256;
inline constexpr std::size_t kTailBlockSize = 76;
inline constexpr std::size_t kLanguageSetSize = 580;

// Highest table index, derived from the block sizes the way the pager firmware lays them out.
inline constexpr int TableBound =
    (kConfigBlockSize - 1) + (kTailBlockSize - 1) + (kLanguageSetSize - 1) + 2;
inline constexpr std::size_t kTableSize = TableBound + 1;
static_assert(kTableSize == 912);

inline constexpr int kPromptAreaStart = 256;
inline constexpr int kPromptRowSize = 20;
inline constexpr int kPromptRows = 29;
inline constexpr int kTailBlockStart = 836;

// The pager's whole configuration memory. Bit 0 is the least significant bit;
// multi-byte numbers are big-endian.
class PagerTable {
  public:
    using Bytes = std::array<std::uint8_t, kTableSize>;

    PagerTable() { bytes_.fill(0); }
    explicit PagerTable(const Bytes& bytes) : bytes_(bytes) {}

    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t at(std::size_t i) const { return bytes_.at(i); }

    Bytes& bytes() { return bytes_; }
    const Bytes& bytes() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return kTableSize; }

    // Callers keep address in 0..TableBound, bit + length <= 8 and value < 2^length.
    std::uint8_t GetField(std::int16_t address, std::uint8_t bit, std::uint8_t length) const;
    void SetField(std::int16_t address, std::uint8_t bit, std::uint8_t value, std::uint8_t length);

    bool operator==(const PagerTable&) const = default;

  private:
    Bytes bytes_;
};

}  // namespace tevra
