// Tag reader, mpeg container.

#include "fuzz_tag_input.h"

// The two bytes FF FB form an MPEG frame sync ahead of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in = orlun::fuzz::bytesOf(data, size);
    orlun::fuzz::readAll(QByteArray("\xFF\xFB", 2) + in);
    return 0;
}
