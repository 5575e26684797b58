#include "lyrics/lyrics.h"

#include "core/trim_text.h"
#include "lyrics/lyrics_parser.h"

namespace orlun {

bool Lyrics::isEmpty() const {
    for (const LyricLine& line : lines) {
        if (!trimText(line.text).isEmpty()) return false;
    }
    return true;
}

int Lyrics::indexAt(std::chrono::milliseconds position) const {
    if (!synced || lines.isEmpty()) return -1;
    // First line whose time lies after the position; the one before it is the answer.
    qsizetype lo = 0;
    qsizetype hi = lines.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const auto t = lines.at(mid).time.value_or(std::chrono::milliseconds{0});
        if (t <= position) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return int(lo) - 1;
}

}  // namespace orlun
