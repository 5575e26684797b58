// Decoding of undeclared text: any bytes give some text, never a crash.

#include "text/text_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString cp932 = orlun::decodeCp932(bytes);
    if (cp932.size() > bytes.size()) __builtin_trap();  // at most one unit per byte
    orlun::decodeM3uBytes(bytes);
    return 0;
}
