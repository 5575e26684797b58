#pragma once
// Two-language texts: dt picks by the English switch; enN prints an English count.
// Thread: main thread.

#include <QString>
#include <optional>

namespace orlun {

// `en` while English texts are shown, else `ja` (even when `ja` is empty).
QString dt(const QString& ja, const QString& en);

// "<n or shown> <noun>": the singular for n == 1, else `many` when given, else the noun
// followed by "s". `shown` is printed in place of the number; it never changes the choice.
QString enN(int n, const QString& noun, const std::optional<QString>& many = std::nullopt,
            const std::optional<QString>& shown = std::nullopt);

// A tooltip that shows `text` exactly as it is (names from outside: folders, devices),
// never read as rich text.
QString plainToolTip(const QString& text);

}  // namespace orlun
