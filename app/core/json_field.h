#pragma once

#include "core/json.h"

namespace orlun {

// The member of an object, or null when the value is no object or has no such member.
const Json& jsonField(const Json& obj, const char* key) noexcept;

}  // namespace orlun
