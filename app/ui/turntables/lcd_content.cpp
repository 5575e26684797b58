/*
 * Turns the player's state into the lit cells of a dot grid and into a short text key for that
 * state. cells() centres a band of 13 rows and fills it with one screen: flashing is tested first,
 * then loading, then playing or paused. Text starts at fixed columns from the left, while the bars
 * are placed from the right edge.
 */
#include "ui/turntables/lcd_content.h"

#include <algorithm>
#include <cmath>

#include "ui/nowplaying/dot_font.h"

namespace orlun {

namespace {

constexpr int bandRows = 13;

void append(QList<QPoint>& out, const QList<QPoint>& cells) { out.append(cells); }

// Each bar is two columns wide with one free between, filled upward from the band's bottom row. At
// 105 columns they start at 88, 91, 94, 97 and 100. Nothing is cut to the grid here; LcdPainter
// drops cells outside it.
void appendBars(QList<QPoint>& out, int columns, int top, const std::array<int, 5>& heights) {
    for (int i = 0; i < 5; ++i) {
        const int x = columns + 3 * i - 17;
        for (int row = top + 12; row >= top + 13 - heights[size_t(i)]; --row) {
            out.append(QPoint(x, row));
            out.append(QPoint(x + 1, row));
        }
    }
}

}  // namespace

int LcdContent::loadingDots() const noexcept {
    return int((std::max<qint64>(0, nowMs) / 400) % 4);
}

QString LcdContent::timeText(qint64 positionMs) {
    const qint64 seconds = std::max<qint64>(0, positionMs) / 1000;
    // Only the minutes stop at 99 while the seconds run on: 6,005,000 ms is 100 min 5 s and reads
    // "99:05".
    const qint64 minutes = std::clamp<qint64>(seconds / 60, 0, 99);
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::array<int, 5> LcdContent::barHeights(double x) noexcept {
    std::array<int, 5> h{};
    for (int i = 0; i < 5; ++i) {
        // Bars 0 and 3, and 1 and 4, share a period; the phase of 0.17 per bar keeps them from
        // moving together. At x = 0 the first bar is 0.625 x 13 = 8.125, so 8 dots.
        const double period = 0.7 + 0.18 * (i % 3);
        const double s = std::sin(2 * M_PI * (x / period + 0.17 * i));
        const double v = ((s + 1) / 2 * 0.75 + 0.25) * bandRows;
        h[size_t(i)] = std::clamp(int(std::lround(v)), 1, bandRows);
    }
    return h;
}

QList<QPoint> LcdContent::cells(int columns, int rows) const {
    QList<QPoint> out;
    // 25 rows give top = 6. With fewer than 13 rows it is negative and the band sticks out on both
    // sides.
    const int top = int(std::floor((rows - bandRows) / 2.0));
    if (flashing) {
        append(out, dotTextCells(QStringLiteral(">"), 4, top));
        append(out, dotTextCells(QStringLiteral("88:88"), 13, top));
        appendBars(out, columns, top, {13, 13, 13, 13, 13});
        return out;
    }
    if (loading) {
        const QString text = QStringLiteral("LOADING") + QString(loadingDots(), u'.');
        // Centred by the width with all three dots, so the word stays still while the dots count.
        const int x = int(std::lround((columns - dotTextWidth(QStringLiteral("LOADING..."))) / 2.0));
        append(out, dotTextCells(text, x, top));
        return out;
    }
    append(out, dotTextCells(playing ? QStringLiteral(">") : QStringLiteral("|"), 4, top));
    if (playing) {
        append(out, dotTextCells(timeText(positionMs), 13, top));
        appendBars(out, columns, top, barHeights(stillBars ? 0.0 : nowMs / 1000.0));
    } else {
        append(out, dotTextCells(QStringLiteral("PAUSED"), 13, top));
    }
    return out;
}

QString LcdContent::key() const {
    if (loading) return QStringLiteral("L%1").arg(loadingDots());
    if (flashing) return QStringLiteral("F");
    return QString(playing ? u'P' : u'S') + QString::number(std::max<qint64>(0, positionMs) / 1000);
}

}  // namespace orlun
