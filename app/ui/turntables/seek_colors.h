#pragma once
// The small helpers of the now-playing controls: the duration text and the accent colours
// of the seek bar and the glass play button. Colours mix per channel, alpha included.
// Thread: any; nothing throws beyond allocation.

#include <QColor>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace orlun {

// m:ss below one hour, else h:mm:ss; whole seconds (the fraction is dropped).
QString fmtDuration(std::chrono::microseconds d);

// The per-channel mix of two colours, alpha included (t = 0 gives a). noexcept.
QColor lerpColor(const QColor& a, const QColor& b, double t) noexcept;
// Relative luminance (WCAG, sRGB) above 0.45. noexcept.
bool isLightAccent(const QColor& c) noexcept;
// A light accent darkened 35 % toward black; any other unchanged. noexcept.
QColor onLightBg(const QColor& c) noexcept;
// The knob's colours: glow (or shadow), then the fill's colours.
QList<QColor> seekKnobColors(bool dark, std::optional<QColor> tint);
// The three colours of the seek fill.
QList<QColor> seekLiquidColors(bool dark, std::optional<QColor> tint);

}  // namespace orlun
