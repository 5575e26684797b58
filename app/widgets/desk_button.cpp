/*
 * Paints a pill button whose state comes from its action: setOnTap() stores the action and enables
 * the button only when there is one. look() picks the colours, and metricsOf() supplies the
 * measures that sizeHint() and paintEvent() share, so the hinted size fits what is drawn.
 */
#include "widgets/desk_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/accent_colors.h"
#include "widgets/or_icon.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
struct Metrics {
    double height, pad, icon, label;
};
Metrics metricsOf(bool small) {
    return small ? Metrics{26, 11, 12, 12} : Metrics{30, 14, 14, 12.5};
}
}  // namespace

DeskButton::DeskButton(QString label, std::function<void()> onTap, QString icon, bool primary,
                       bool small, std::optional<QColor> accent, QWidget* parent)
    : QAbstractButton(parent),
      _icon(std::move(icon)),
      _primary(primary),
      _small(small),
      _accent(accent),
      _ripple(this) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Reads _onTap at click time, so replacing the action needs no new connection.
        if (_onTap) _onTap();
    });
    setOnTap(std::move(onTap));
}

void DeskButton::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setEnabled(bool(_onTap));
    update();
}

DeskButtonLook DeskButton::look(const OrPalette& p) const {
    if (_primary) {
        const QColor fill = _accent.value_or(p.accent);
        // A given accent needs its ink computed from its luminance, while the palette's accent
        // comes with its own. The colour from setInk() has no effect on primary buttons.
        return {fill, fill, _accent ? onAccent(*_accent) : p.accentInk};
    }
    return {p.surface, p.border, _ink.value_or(p.text)};
}

void DeskButton::setInk(std::optional<QColor> ink) {
    _ink = std::move(ink);
    update();
}

QSize DeskButton::sizeHint() const {
    const Metrics m = metricsOf(_small);
    double w = 2 * m.pad + textWidth(text(), ds(m.label).withWeight(700));
    // The 6 px gap counts only with an icon. A small button with an icon is 2 * 11 + 12 + 6 = 40
    // px wide plus its label.
    if (!_icon.isEmpty()) w += m.icon + 6;
    return {int(std::ceil(w)), int(m.height)};
}

void DeskButton::mousePressEvent(QMouseEvent* event) {
    // The base class runs first so that it tracks the pressed state, which paintEvent() reads
    // through isDown().
    QAbstractButton::mousePressEvent(event);
    if (isEnabled()) _ripple.start(event->position());
}

void DeskButton::paintEvent(QPaintEvent*) {
    const Metrics m = metricsOf(_small);
    const DeskButtonLook l = look(OrPalette::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so it fades the fill, outline, icon and label alike.
    if (!isEnabled()) p.setOpacity(0.4);
    // Half a pixel inwards centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, l.fill);
    p.setPen(QPen(l.outline, 1));
    p.drawPath(pill);
    QColor ripple = l.ink;
    ripple.setAlphaF(0.16);
    // Ripple and press tint go over the fill but under the icon and label, which keep their full
    // colour.
    _ripple.paint(p, pill, ripple);
    if (isDown()) {
        QColor press = l.ink;
        press.setAlphaF(0.08);
        p.fillPath(pill, press);
    }
    const TextStyle label = ds(m.label).withWeight(700);
    double contentW = textWidth(text(), label) + (_icon.isEmpty() ? 0 : m.icon + 6);
    // Centres icon, gap and label as one group when the button is wider than its content.
    double x = (width() - contentW) / 2;
    if (!_icon.isEmpty()) {
        p.save();
        p.translate(x, (height() - m.icon) / 2);
        IconPainter{_icon, m.icon, l.ink, false}.paint(p);
        p.restore();
        x += m.icon + 6;
    }
    paintText(p, QRectF(x, 0, width() - x, height()), text(), label, l.ink);
}

}  // namespace orlun
