// Tag reader, wav container.

#include "fuzz_tag_input.h"

// The first four input bytes fill the RIFF size field, which may contradict the real length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in = orlun::fuzz::bytesOf(data, size);
    orlun::fuzz::readAll(QByteArray("RIFF") + in.left(4) + "WAVE" + in.mid(4));
    return 0;
}
