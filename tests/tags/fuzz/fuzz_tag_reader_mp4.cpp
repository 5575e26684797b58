// Tag reader, mp4 container.

#include "fuzz_tag_input.h"

// The first four input bytes precede ftyp, so the fuzzer picks the box size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in = orlun::fuzz::bytesOf(data, size);
    orlun::fuzz::readAll(in.left(4) + "ftyp" + in.mid(4));
    return 0;
}
