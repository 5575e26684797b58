/*
 * Parses track and disc numbers out of tag texts, either as two trimmed strings or as one
 * saturated integer.
 */
#include "number_pair.h"

#include <climits>

namespace orlun::ot {

namespace {
// The result is a view into the caller's text; splitNumberPair copies it into strings before
// returning.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

NumberPair splitNumberPair(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return {std::string(trimSpaces(text)), {}};
    return {std::string(trimSpaces(text.substr(0, slash))),
            std::string(trimSpaces(text.substr(slash + 1)))};
}

int leadingInt(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT_MAX so that INT_MIN stays reachable after negation:
        // "-2147483648" stays exact, while "2147483648" is cut to INT_MAX below. Capping at each
        // digit also keeps the next multiplication far inside long long, however many digits
        // follow.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace orlun::ot
