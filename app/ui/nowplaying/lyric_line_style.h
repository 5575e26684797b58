#pragma once
// How one line of the lyrics card looks and where the playing position stands within the
// lyrics: plain values for the lyrics panel, in card units (the panel scales them by
// size / 300). Thread: any; nothing here throws.

#include <QColor>
#include <chrono>

#include "lyrics/lyrics.h"

namespace orlun {

struct LyricLineStyle {
    double padding = 5;      // above and below the text
    double fontSize = 15;
    int weight = 500;
    double opacity = 0.78;   // of white
    double lineHeight = 1.35;
    bool glow = false;       // the current line's glow and progress sweep

    bool operator==(const LyricLineStyle&) const = default;
    // The style `t` (0..1) of the way from `a` to `b`; the glow switches at the midpoint.
    static LyricLineStyle lerp(const LyricLineStyle& a, const LyricLineStyle& b, double t);
    // Height of the line box: font size x line height + both paddings.
    double boxHeight() const noexcept { return fontSize * lineHeight + 2 * padding; }
};

// The glow behind the current line.
inline constexpr QRgb lyricGlowColor = 0x6638B6FF;
inline constexpr double lyricGlowBlur = 12;

// The style of line `index` of synchronised (or plain) lyrics while `current` is the
// current line (-1: none).
LyricLineStyle lyricLineStyle(bool synced, int current, int index);

// Where the playing position stands: the current line (-1 before the first timed line and
// for plain lyrics) and how far through it (0..1). The last line spans 5 s.
struct LyricPosition {
    int line = -1;
    double progress = 0;
    bool operator==(const LyricPosition&) const = default;
};
LyricPosition lyricPositionAt(const Lyrics& lyrics, std::chrono::milliseconds position);

}  // namespace orlun
