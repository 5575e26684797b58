#pragma once
// Fractional order keys for playlist rows: base-62 fractions written with the alphabet
// 0-9A-Za-z, compared as plain texts (the alphabet is in character-code order). A valid key
// is non-empty, uses only alphabet characters and does not end in "0", so no two keys
// have the same value and a key strictly between any two always exists.
//
// Thread: any (pure functions).

#include <QString>
#include <optional>

namespace orlun {

// A valid key strictly between lower and upper (nullopt = open end).
// Throws SourcedFormatException "並び順のキーの形ではない" (empty, or ending in "0") or
// "並び順のキーに使えない字" (a character outside the alphabet), and ArgumentError
// "keyBetween: a は b より前でなければならない" when lower is not below upper.
QString keyBetween(const std::optional<QString>& lower, const std::optional<QString>& upper);

namespace order_keys {
inline constexpr char kAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr int kBase = 62;
// Digit value of a character; throws "並び順のキーに使えない字".
int idx(QChar c);
// Validates one key (see keyBetween).
void check(const QString& key);
// Midpoint of a (may be empty) and b (nullopt = open upper end).
QString midpoint(const QString& a, const std::optional<QString>& b);
}  // namespace order_keys

}  // namespace orlun
