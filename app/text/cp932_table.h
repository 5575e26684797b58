#pragma once
// The double-byte table of code page 932 (generated: cp932_table.cpp, gen_cp932_table.py).
// One row of 189 characters per lead byte, indexed by trail byte - 0x40 (trail 0x40-0xFC);
// U+FFFD at trail 0x7F and at every undefined pair.

#include <cstdint>

namespace orlun::cp932 {

inline constexpr int kRowWidth = 189;
inline constexpr uint8_t kNoRow = 0xFF;

// Row index of each lead byte, kNoRow for bytes that start no pair.
extern const uint8_t kRowOfLead[256];
extern const char16_t kRows[][kRowWidth];

}  // namespace orlun::cp932
