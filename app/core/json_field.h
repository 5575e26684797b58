#pragma once

#include "core/json.h"

#include <QtGlobal>
#include <optional>

namespace orlun {

// The member of an object, or null when the value is no object or has no such member.
const Json& jsonField(const Json& obj, const char* key) noexcept;

// A number read from outside as a 64-bit integer: an integer in range, or a finite
// fractional number truncated towards zero when the result is in range. None for anything
// else (not a number, NaN, infinities, values past the range), so that no conversion of an
// outside number is undefined. Thread: any.
std::optional<qint64> jsonInt64(const Json& value) noexcept;

}  // namespace orlun
