#pragma once
// Helpers of two-language texts (dt, in core/dual_text.h): enN prints an English count.
// Thread: main thread.

#include <QString>
#include <optional>

#include "core/dual_text.h"

namespace orlun {

// "<n or shown> <noun>": the singular for n == 1, else `many` when given, else the noun
// followed by "s". `shown` is printed in place of the number; it never changes the choice.
QString enN(int n, const QString& noun, const std::optional<QString>& many = std::nullopt,
            const std::optional<QString>& shown = std::nullopt);

// A tooltip that shows `text` exactly as it is (names from outside: folders, devices),
// never read as rich text.
QString plainToolTip(const QString& text);

}  // namespace orlun
