#pragma once

#include <string>

namespace orlun::ot {

// The read answer for the file at path (or its failure answer: "format", "open"). Exceptions
// other than TagLib's own failures pass through to the caller. Any thread.
std::string readTags(const char* path);

}  // namespace orlun::ot
