// LRC reader over arbitrary bytes: never a crash; timed lines sorted and never negative;
// plain lyrics without times and without blank lines at either end.

#include "lyrics/lyrics_parser.h"
#include "text/text_codec.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = orlun::decodeM3uBytes(QByteArrayView(data, qsizetype(size))).text;
    const auto lyrics = orlun::parseLyrics(text, QStringLiteral("x"));
    if (!lyrics) return 0;
    if (lyrics->lines.isEmpty()) __builtin_trap();
    qint64 previous = 0;
    for (const auto& line : lyrics->lines) {
        if (line.time.has_value() != lyrics->synced) __builtin_trap();
        if (line.time) {
            if (line.time->count() < previous) __builtin_trap();
            previous = line.time->count();
        }
    }
    if (!lyrics->synced &&
        (lyrics->lines.first().text.isEmpty() || lyrics->lines.last().text.isEmpty()))
        __builtin_trap();
    return 0;
}
