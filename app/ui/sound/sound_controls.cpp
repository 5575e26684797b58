/*
 * Draws the sound controls and turns mouse input into dB values or steps, which go to callbacks.
 * The sliders don't change their own value on input: the owner receives the new one and calls the
 * setter to move the knob. The setters only repaint and never call back, so the owner can call
 * them from its handler without a loop. Drawing and hit testing share the same geometry, through
 * paired conversion functions for the band slider and stored rectangles for the chips.
 */
#include "ui/sound/sound_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

// Uses the true minus sign U+2212 instead of a hyphen; zero gets no sign. Callers append the
// absolute value, so a sign never appears twice.
QString sign(double v) {
    if (v > 0) return QStringLiteral("+");
    if (v < 0) return QString(QChar(0x2212));
    return {};
}

// Rounds to half steps: 2.6 doubles to 5.2, rounds to 5 and gives 2.5. Ties go away from zero, so
// -0.25 becomes -0.5.
double roundHalf(double v) { return std::round(v * 2) / 2; }

}  // namespace

QString bandGainText(double gain) {
    const double a = std::abs(gain);
    const bool whole = a == std::floor(a);
    return sign(gain) + (whole ? QString::number(qint64(a)) : QString::number(a, 'f', 1));
}

QString preampText(double db) { return sign(db) + QString::number(std::abs(db), 'f', 1) + QStringLiteral(" dB"); }

// The middle of the track, 60, is 0 dB and the top is +12. A press at 20 gives 40 / 60 * 12 = 8
// dB; a drag past either end stays at the limit.
double bandGainAt(double y) { return roundHalf(std::clamp((60 - y) / 60 * 12, -12.0, 12.0)); }

// The reverse of bandGainAt, less the knob's radius of 9: +6 dB is centred at 30, so its top is
// 21. At +12 the top is -9, which lets the knob reach above the track.
double bandKnobTop(double gain) { return 60 - std::clamp(gain, -12.0, 12.0) / 12 * 60 - 9; }

BandSlider::BandSlider(QString label, double gain, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _gain(gain), _onChange(std::move(onChange)) {
    setFixedSize(sizeHint());
}

void BandSlider::setGain(double gain) {
    _gain = gain;
    update();
}

void BandSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    paintText(p, QRectF(0, 0, width(), trackTop), bandGainText(_gain), ds(11).withTabular(), pal.text, Qt::AlignCenter);
    const double cx = width() / 2.0;
    p.fillRect(QRectF(cx - 2, trackTop, 4, trackHeight), pal.border);
    p.fillRect(QRectF(cx - 6, trackTop + 60 - 0.5, 12, 1), pal.textDim);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(QRectF(cx - 9, trackTop + bandKnobTop(_gain), 18, 18));
    paintText(p, QRectF(0, trackTop + trackHeight + 2, width(), 18), _label, ds(11).withColor(pal.textDim),
              pal.textDim, Qt::AlignCenter);
}

void BandSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && _onChange) _onChange(bandGainAt(e->position().y() - trackTop));
}

void BandSlider::mouseMoveEvent(QMouseEvent* e) {
    // Move events report held buttons in buttons(), while button() is empty for them.
    if ((e->buttons() & Qt::LeftButton) && _onChange) _onChange(bandGainAt(e->position().y() - trackTop));
}

void BandSlider::mouseDoubleClickEvent(QMouseEvent*) {
    if (_onChange) _onChange(0);
}

void BandSlider::wheelEvent(QWheelEvent* e) {
    const int step = e->angleDelta().y() < 0 ? 1 : -1;
    // Steps from the value the knob shows: a stored gain of 15 counts as 12, so a step down gives
    // 11.5 and not a clamped 14.5.
    const double shown = std::clamp(_gain, -12.0, 12.0);
    if (_onChange) _onChange(std::clamp(shown + 0.5 * step, -12.0, 12.0));
    // Accepting the event keeps a surrounding scroll area from scrolling as well.
    e->accept();
}

EqCurve::EqCurve(QWidget* parent) : QWidget(parent) { setFixedHeight(120); }

void EqCurve::setGains(const QList<double>& gains) {
    _gains = gains;
    update();
}

QList<QPointF> EqCurve::points(const QList<double>& gains, double width, double height) {
    QList<QPointF> pts;
    const double mid = height / 2;
    const int n = int(gains.size());
    for (int i = 0; i < n; ++i) {
        const double g = std::clamp(gains[i], -12.0, 12.0);
        // A single gain sits in the middle, which also avoids dividing by zero. Ten gains in a
        // width of 400 lie 360 / 9 = 40 apart, starting at 20.
        const double x = n > 1 ? 20 + i * (width - 40) / (n - 1) : width / 2;
        // Keeps 8 px free at both edges: at a height of 120, +12 dB lands at 8 and -12 dB at 112.
        pts.append(QPointF(x, mid - g / 12 * (mid - 8)));
    }
    return pts;
}

void EqCurve::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    p.fillRect(QRectF(0, height() / 2.0, width(), 1), pal.border);
    const QList<QPointF> pts = points(_gains, width(), height());
    if (pts.isEmpty()) return;
    QPainterPath path(pts.first());
    for (int i = 1; i < pts.size(); ++i) {
        // Both control points lie halfway across, each at its neighbour's height. The curve is
        // therefore level at every point and never overshoots the two gains it joins.
        const double mx = (pts[i - 1].x() + pts[i].x()) / 2;
        path.cubicTo(QPointF(mx, pts[i - 1].y()), QPointF(mx, pts[i].y()), pts[i]);
    }
    // The glow is stroked first so that the sharp line lies on top of it.
    if (pal.isDark) {
        QColor glow = pal.accent;
        glow.setAlphaF(0.3);
        p.strokePath(path, QPen(glow, 6));
    }
    p.strokePath(path, QPen(pal.accent, 2.5));
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    for (const QPointF& pt : pts) p.drawEllipse(pt, 3.5, 3.5);
}

PreampSlider::PreampSlider(double db, std::function<void(double)> onChange, std::function<void(int)> onWheel,
                           QWidget* parent)
    : QWidget(parent), _db(db), _onChange(std::move(onChange)), _onWheel(std::move(onWheel)) {
    setMinimumHeight(24);
}

void PreampSlider::setValue(double db) {
    _db = db;
    update();
}

void PreampSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    const double left = 9, right = width() - 9.0;
    // The range of -12 to +6 is 18 dB wide, so 0 dB sits at 12 / 18, two thirds along.
    const double f = (std::clamp(_db, -12.0, 6.0) + 12) / 18;
    p.fillRect(QRectF(left, height() / 2.0 - 2, right - left, 4), pal.border);
    p.fillRect(QRectF(left, height() / 2.0 - 2, (right - left) * f, 4), pal.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(QPointF(left + (right - left) * f, height() / 2.0), 8, 8);
}

void PreampSlider::setFromX(double x) {
    const double left = 9, right = width() - 9.0;
    // The reverse of the painted position: with a width of 218, x = 109 is halfway and gives -3
    // dB. The minimum of 1 keeps the division valid when the widget is narrower than its margins.
    const double v = -12 + std::clamp((x - left) / std::max(1.0, right - left), 0.0, 1.0) * 18;
    if (_onChange) _onChange(roundHalf(v));
}

void PreampSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) setFromX(e->position().x());
}

void PreampSlider::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) setFromX(e->position().x());
}

void PreampSlider::wheelEvent(QWheelEvent* e) {
    // Passes on a step, not a value; the size of the step is up to the owner.
    if (_onWheel) _onWheel(e->angleDelta().y() < 0 ? 1 : -1);
    e->accept();
}

ChipRow::ChipRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void ChipRow::setChips(QList<Chip> chips) {
    _chips = std::move(chips);
    // The rectangles must match the chips index by index, because a press finds its chip through
    // them. They are renewed here at once and not left to the next resize.
    _rects = layoutFor(width());
    updateGeometry();
    update();
}

QList<QRectF> ChipRow::layoutFor(double width) const {
    QList<QRectF> rects;
    double x = 0, y = 0;
    for (const Chip& c : _chips) {
        // Measured in the weight it is drawn with, so choosing a chip can widen it and move the
        // wrapping.
        const double textW = std::min(220.0, textWidth(c.label, ds(12).withWeight(c.chosen ? 700 : 400)));
        const double w = textW + 24 + (c.icon.isEmpty() ? 0 : 18);
        // Testing x > 0 lets a chip wider than the row stay on its line instead of leaving an
        // empty one. At a width of 200, three chips of 90 start at 0, 96 and, since 192 + 90 is
        // too wide, at 0 on the next line, 32 lower.
        if (x > 0 && x + w > width) {
            x = 0;
            y += 26 + 6;
        }
        rects.append(QRectF(x, y, w, 26));
        x += w + 6;
    }
    return rects;
}

int ChipRow::heightForWidth(int width) const {
    const QList<QRectF> r = layoutFor(width);
    // Lines only go downwards, so the last chip's bottom is the full height: 58 for two lines. An
    // empty row keeps the height of one.
    return r.isEmpty() ? 26 : int(r.last().bottom());
}

QSize ChipRow::sizeHint() const { return {400, heightForWidth(400)}; }

// An index out of range gives an empty rectangle.
QRectF ChipRow::chipRect(int i) const { return _rects.value(i); }

void ChipRow::resizeEvent(QResizeEvent*) { _rects = layoutFor(width()); }

void ChipRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    for (int i = 0; i < _chips.size() && i < _rects.size(); ++i) {
        const Chip& c = _chips[i];
        // The half-pixel inset keeps the 1 px border inside the chip and on whole pixels.
        const QRectF r = _rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath box;
        box.addRoundedRect(r, 13, 13);
        if (c.chosen) {
            p.fillPath(box, pal.accent);
        } else {
            p.setPen(QPen(pal.border, 1));
            p.drawPath(box);
        }
        const QColor ink = c.chosen ? pal.accentInk : pal.text;
        double x = r.left() + 12;
        if (!c.icon.isEmpty()) {
            p.save();
            p.translate(x, r.center().y() - 7);
            IconPainter{c.icon, 14, ink}.paint(p);
            p.restore();
            x += 18;
        }
        // The extra 1 makes up for the half-pixel inset, leaving the label slightly more than its
        // measured width.
        paintText(p, QRectF(x, r.top(), _rects[i].right() - 12 - x + 1, r.height()), c.label,
                  ds(12).withWeight(c.chosen ? 700 : 400).withColor(ink), ink);
    }
}

void ChipRow::mousePressEvent(QMouseEvent* e) {
    for (int i = 0; i < _rects.size(); ++i) {
        if (!_rects[i].contains(e->position())) continue;
        // Copied because the handler may call setChips, which would destroy the chip while its own
        // function is running.
        const Chip c = _chips[i];
        if (e->button() == Qt::LeftButton && c.onTap) c.onTap();
        if (e->button() == Qt::RightButton && c.onSecondary) c.onSecondary(e->globalPosition());
        return;
    }
}

}  // namespace orlun
