/*
 * Chooses a lyric line's look from its place relative to the current line, blends two looks for
 * transitions, and turns a playing position into a line index and a progress. The functions keep
 * no state, so a caller can work them out afresh for each frame.
 */
#include "ui/nowplaying/lyric_line_style.h"

#include <algorithm>
#include <cmath>

namespace orlun {

LyricLineStyle LyricLineStyle::lerp(const LyricLineStyle& a, const LyricLineStyle& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    LyricLineStyle out;
    out.padding = mix(a.padding, b.padding);
    out.fontSize = mix(a.fontSize, b.fontSize);
    // Rounded because the weight is an int: halfway from 500 to 800 gives 650.
    out.weight = int(std::lround(mix(a.weight, b.weight)));
    out.opacity = mix(a.opacity, b.opacity);
    out.lineHeight = mix(a.lineHeight, b.lineHeight);
    out.glow = t < 0.5 ? a.glow : b.glow;
    return out;
}

LyricLineStyle lyricLineStyle(bool synced, int current, int index) {
    LyricLineStyle s;
    if (!synced) {
        s.padding = 4;
        s.weight = 400;
        s.opacity = 0.88;
        s.lineHeight = 1.4;
        return s;
    }
    // Upcoming lines, and every line while none is current, keep the struct's defaults.
    if (current < 0 || index > current) return s;
    if (index == current) {
        s.fontSize = 19;
        s.weight = 800;
        s.opacity = 1.0;
        s.glow = true;
        return s;
    }
    // Lines already sung fade with their distance from the current one.
    const int between = current - index - 1;
    // The line just sung gets 0.42, the ones before it 0.35, 0.28 and 0.21, and older ones stay at
    // 0.16.
    s.opacity = std::clamp(0.42 - 0.07 * between, 0.16, 0.42);
    return s;
}

LyricPosition lyricPositionAt(const Lyrics& lyrics, std::chrono::milliseconds position) {
    LyricPosition out;
    out.line = lyrics.indexAt(position);
    if (out.line < 0) {
        out.line = -1;
        return out;
    }
    using std::chrono::milliseconds;
    const milliseconds start = lyrics.lines.at(out.line).time.value_or(milliseconds{0});
    // A next line without a time ends this one at its own start, which makes the span 0.
    const milliseconds end = out.line + 1 < lyrics.lines.size()
                                 ? lyrics.lines.at(out.line + 1).time.value_or(start)
                                 : start + milliseconds{5000};
    const qint64 span = (end - start).count();
    // A line from 10 s to 14 s is at 0.25 at 11 s. A span of 0 or less counts as finished, which
    // also avoids dividing by zero.
    out.progress = span <= 0 ? 1.0 : std::clamp(double((position - start).count()) / double(span), 0.0, 1.0);
    return out;
}

}  // namespace orlun
