/*
 * Formats durations and derives the seek control's colour sets from a theme and an optional tint.
 * Without a tint the sets are mostly fixed colours; with one they are mixed from it toward black
 * or white. In the light theme the fill first darkens a bright tint, while the knob uses the tint
 * as it is. The painters read the lists by index, so their order matters.
 */
#include "ui/turntables/seek_colors.h"

#include <cmath>

namespace orlun {

namespace {
QColor with(QColor c, double alpha) {
    // Replaces the colour's alpha rather than scaling it.
    c.setAlphaF(float(alpha));
    return c;
}
const QColor white = QColor::fromRgba(0xFFFFFFFF);
const QColor black = QColor::fromRgba(0xFF000000);
constexpr QRgb defaultAccent = 0xFF38B6FF;
}  // namespace

QString fmtDuration(std::chrono::microseconds d) {
    // Negative durations read as 0:00.
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
    const qint64 h = total / 3600;
    // Minutes wrap at 60 for the hour form: 3725 s gives 1:02:05, while 65 s gives 1:05.
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s));
    return QStringLiteral("%1:%2").arg(m).arg(two(s));
}

QColor lerpColor(const QColor& a, const QColor& b, double t) noexcept {
    // Expects t within 0..1; beyond that a channel can leave 0..255 and the colour becomes
    // invalid.
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

bool isLightAccent(const QColor& c) noexcept {
    const auto lin = [](double v) {
        // Undoes the sRGB curve, since luminance is a weighted sum of linear light.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    return l > 0.45;
}

QColor onLightBg(const QColor& c) noexcept {
    // White, for example, goes from 255 to 166 per channel.
    return isLightAccent(c) ? lerpColor(c, black, 0.35) : c;
}

QList<QColor> seekKnobColors(bool dark, std::optional<QColor> tint) {
    if (dark && !tint)
        return {QColor::fromRgba(0xD938B6FF), QColor::fromRgba(0xFF7FD6FF),
                QColor::fromRgba(0xFF38B6FF)};
    if (dark) return {with(*tint, 0.85), lerpColor(*tint, white, 0.45), *tint};
    const QColor c = tint.value_or(QColor::fromRgba(defaultAccent));
    // The first entry is the shadow, and the repeated accent makes a plain disc of one colour.
    return {with(lerpColor(c, black, 0.55), 0.45), c, c, c};
}

QList<QColor> seekLiquidColors(bool dark, std::optional<QColor> tint) {
    if (!tint) {
        if (dark)
            return {QColor::fromRgba(0xFF1B5596), QColor::fromRgba(0xFF2B9CF6),
                    QColor::fromRgba(0xFF9BE6FF)};
        return {QColor::fromRgba(0xFFBFE6FB), QColor::fromRgba(0xFF6CC8F7),
                QColor::fromRgba(0xFF38B6FF)};
    }
    // Ordered from the tail of the fill to its leading end.
    if (dark) return {lerpColor(*tint, black, 0.5), *tint, lerpColor(*tint, white, 0.6)};
    const QColor c2 = onLightBg(*tint);
    return {lerpColor(c2, white, 0.55), lerpColor(c2, white, 0.1), c2};
}

}  // namespace orlun
