// The four exported functions: argument handling, the process-wide INFO string handler, and
// the rule that nothing escapes across the C boundary.

#include "orlun_tags.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "cover_picture.h"
#include "raw_info_strings.h"
#include "tag_reader.h"
#include "tag_writer.h"

namespace {

// Entries (keys[i], values[i]) for i < count; a null value becomes the empty text (removal),
// a null key skips the entry, and a repeated key keeps its last value.
orlun::ot::Edits editsOf(int32_t count, const char* const* keys, const char* const* values) {
    orlun::ot::Edits edits;
    if (count <= 0 || !keys || !values) return edits;
    for (int32_t i = 0; i < count; ++i) {
        if (!keys[i]) continue;
        edits.insert_or_assign(keys[i], values[i] ? std::string(values[i]) : std::string());
    }
    return edits;
}

}  // namespace

extern "C" {

char* ot_read(const char* path) {
    return orlun::ot::answerOf([&] {
        orlun::ot::installInfoStringHandler();
        return orlun::ot::readTags(path);
    });
}

char* ot_write(const char* path, int32_t fieldCount, const char* const* keys,
               const char* const* values, int32_t coverMode, const unsigned char* coverBytes,
               int32_t coverLength, const char* coverMime, int32_t rawCount,
               const char* const* rawKeys, const char* const* rawValues) {
    return orlun::ot::answerOf([&] {
        orlun::ot::installInfoStringHandler();
        orlun::ot::WriteRequest request;
        request.path = path;
        request.text = editsOf(fieldCount, keys, values);
        request.raw = editsOf(rawCount, rawKeys, rawValues);
        request.cover = {coverMode, coverBytes, coverLength, coverMime};
        return orlun::ot::writeTags(request);
    });
}

int32_t ot_picture(const char* path, unsigned char** out) {
    if (!out) return 0;
    *out = nullptr;
    try {
        // Also here, so that no TagLib parse of an INFO list races with the registration.
        orlun::ot::installInfoStringHandler();
        const TagLib::ByteVector picture = orlun::ot::coverPicture(path);
        if (picture.isEmpty() || picture.size() > static_cast<unsigned int>(INT32_MAX)) return 0;
        auto* buffer = static_cast<unsigned char*>(std::malloc(picture.size()));
        if (!buffer) return 0;
        std::memcpy(buffer, picture.data(), picture.size());
        *out = buffer;
        return static_cast<int32_t>(picture.size());
    } catch (...) {
        *out = nullptr;
        return 0;
    }
}

void ot_free(void* p) {
    if (p == orlun::ot::outOfMemoryAnswer) return;
    std::free(p);
}

}  // extern "C"
