#pragma once
// The one trim of the whole program: leading and trailing white space go, where white space
// is TAB, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and U+FEFF (Unicode White_Space plus the byte-order mark, which
// QString::trimmed keeps). Thread: any (pure).

#include <QString>

namespace orlun {

// True for the characters trimText removes.
bool isTrimSpace(char16_t c) noexcept;

// The text without leading and trailing white space (see above).
QString trimText(const QString& text);

}  // namespace orlun
