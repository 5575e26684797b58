/*
 * Shows the state of a seek drag as two centred text lines over a thin progress line. The caller
 * hands in the angle, target and duration together through setValues, which stores them and
 * schedules a repaint; the texts are built from them while painting. The offset comes from the
 * angle alone, while the progress line comes from the target and duration. The widget and the
 * painted box share the same margin, so placement and painting must agree on it.
 */
#include "ui/turntables/seek_badge.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dual_text.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/seek_colors.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
TextStyle offsetStyle() {
    return ds(22).withWeight(800).withColor(Qt::white).withTabular().withHeight(1.15);
}
TextStyle targetStyle() { return ds(12).withColor(QColor(255, 255, 255, 178)).withTabular(); }
constexpr double padLeft = 16, padTop = 7, padRight = 16, padBottom = 9;
constexpr double lineGap = 5, lineHeight = 3;
}  // namespace

SeekBadge::SeekBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The height is rounded up so that a fractional line height does not cut into the lower glow
    // margin.
    resize(boxWidth + 2 * glowMargin, int(std::ceil(boxHeight())) + 2 * glowMargin);
}

QString SeekBadge::offsetText(double angle) {
    // One full turn counts as 10 seconds, so an angle of pi reads "+5 s".
    const double seconds = angle / (2 * std::numbers::pi) * 10;
    // The sign is written apart and the number formatted from its absolute value, otherwise a
    // negative offset would carry an ASCII hyphen as well.
    const QString sign = seconds >= 0 ? QStringLiteral("+") : QString(QChar(0x2212));
    return sign + QString::number(std::abs(seconds), 'f', 0) +
           dt(QStringLiteral(" 秒"), QStringLiteral(" s"));
}

QString SeekBadge::targetLine() const {
    return fmtDuration(_target) + QStringLiteral(" / ") + fmtDuration(_duration);
}

double SeekBadge::boxHeight() {
    // This sum follows the steps of y in paintEvent; a change to the padding, gap or lines there
    // must be made here too.
    return padTop + offsetStyle().lineHeight() + targetStyle().lineHeight() + lineGap +
           lineHeight + padBottom;
}

void SeekBadge::placeBox(QPointF topLeft) {
    // Callers give the corner of the visible box, so the margin is taken off to get the widget's
    // own corner.
    move(int(std::round(topLeft.x())) - glowMargin, int(std::round(topLeft.y())) - glowMargin);
}

void SeekBadge::setValues(double angle, Duration target, Duration duration) {
    _angle = angle;
    _target = target;
    _duration = duration;
    update();
}

void SeekBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(glowMargin, glowMargin, boxWidth, boxHeight());
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    // The glow goes down first so that the nearly opaque box covers its middle and leaves only the
    // halo around it.
    blurredFill(p, shape, QColor::fromRgba(0x5938B6FF), 9);
    p.setPen(QPen(QColor::fromRgba(0x667FD6FF), 1));
    p.setBrush(QColor::fromRgba(0xEB08101C));
    p.drawPath(shape);

    const TextStyle first = offsetStyle();
    const TextStyle second = targetStyle();
    const double x = box.left() + padLeft;
    const double w = box.width() - padLeft - padRight;
    double y = box.top() + padTop;
    paintText(p, QRectF(x, y, w, first.lineHeight()), offsetLine(), first, Qt::white,
              Qt::AlignHCenter | Qt::AlignVCenter);
    y += first.lineHeight();
    paintText(p, QRectF(x, y, w, second.lineHeight()), targetLine(), second, Qt::white,
              Qt::AlignHCenter | Qt::AlignVCenter);
    y += second.lineHeight() + lineGap;
    const qint64 dur = std::chrono::duration_cast<std::chrono::milliseconds>(_duration).count();
    const qint64 tgt = std::chrono::duration_cast<std::chrono::milliseconds>(_target).count();
    // An unknown or zero duration shows an empty line instead of dividing by zero, and a target
    // outside the song stays within the track.
    const double value = dur <= 0 ? 0.0 : std::clamp(double(tgt) / double(dur), 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0x33FFFFFF));
    p.drawRoundedRect(QRectF(x, y, w, lineHeight), 2, 2);
    if (value > 0) {
        p.setBrush(QColor::fromRgba(0xFF38B6FF));
        p.drawRoundedRect(QRectF(x, y, w * value, lineHeight), 2, 2);
    }
}

}  // namespace orlun
