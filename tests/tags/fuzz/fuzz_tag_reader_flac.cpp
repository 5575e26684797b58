// Tag reader, flac container.

#include "fuzz_tag_input.h"

// Even empty input reaches the reader as a bare four-byte fLaC signature.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in = orlun::fuzz::bytesOf(data, size);
    orlun::fuzz::readAll(QByteArray("fLaC") + in);
    return 0;
}
