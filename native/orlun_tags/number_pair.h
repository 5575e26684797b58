#pragma once
// Track and disc numbers stored as "number/total" texts or as integer pairs.

#include <string>
#include <string_view>

namespace orlun::ot {

struct NumberPair {
    std::string number;
    std::string total;
};

// Splits at the first "/" (no "/": all is the number) and trims ASCII spaces (0x20 only) from
// both ends of each part: " 3 / 12 " -> 3 and 12, "/12" -> "" and 12, "1/2/3" -> 1 and "2/3".
NumberPair splitNumberPair(std::string_view text);

// The leading decimal integer of a text: leading white space skipped, one optional sign,
// digits up to the first other character; 0 without digits ("3/12" -> 3, "abc" -> 0,
// "-2" -> -2). Values beyond the int range saturate at its ends.
int leadingInt(std::string_view text) noexcept;

}  // namespace orlun::ot
