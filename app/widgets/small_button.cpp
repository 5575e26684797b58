/*
 * Measures and paints a pill whose parts are optional, and hands clicks to a callback with a menu
 * position. sizeHint and paintEvent add up the same paddings, icon sizes and gaps, so a change to
 * one must be made in the other.
 */
#include "widgets/small_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

// mapTo needs a widget that has been created and laid out; before that the origin is returned. For
// a 26 px high button at the window's top-left the result is (0, 30).
QPointF menuPointBelow(const QWidget* w) {
    if (!w || !w->testAttribute(Qt::WA_WState_Created) || w->geometry().isEmpty()) {
        return {0, 0};
    }
    return QPointF(w->mapTo(w->window(), QPoint(0, w->height()))) + QPointF(0, 4);
}

namespace {
// `pad` is the space at the left and right ends, `lead` the side of the leading icon.
struct Layout {
    double pad, lead;
};
// A button without a label has less padding and a larger icon: with a leading icon alone it is 8 +
// 15 + 8 = 31 px wide.
Layout layoutOf(bool hasLabel) { return hasLabel ? Layout{11, 13} : Layout{8, 15}; }
const TextStyle& labelStyle() {
    static const TextStyle s = ds(12).withWeight(700);
    return s;
}
}  // namespace

SmallButton::SmallButton(QString label, QString leadingIcon, QString trailingIcon,
                         std::function<void(QPointF)> onTap, QWidget* parent)
    : QAbstractButton(parent),
      _leading(std::move(leadingIcon)),
      _trailing(std::move(trailingIcon)),
      _onTap(std::move(onTap)),
      _ripple(this) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap(menuPointBelow(this));
    });
}

void SmallButton::setLabel(const QString& label) {
    setText(label);
    // The size policy is fixed, so the layout must ask for sizeHint again to fit the new label.
    updateGeometry();
    update();
}

// Both icons around a label 50.3 px wide give 22 + 13 + 6 + 50.3 + 17 = 108.3, rounded up to 109
// so that the content is not cut.
QSize SmallButton::sizeHint() const {
    const bool hasLabel = !text().isEmpty();
    const Layout l = layoutOf(hasLabel);
    double w = 2 * l.pad;
    if (!_leading.isEmpty()) w += l.lead;
    if (!_leading.isEmpty() && hasLabel) w += 6;
    if (hasLabel) w += textWidth(text(), labelStyle());
    if (!_trailing.isEmpty()) w += 4 + 13;
    return {int(std::ceil(w)), 26};
}

void SmallButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    _ripple.start(event->position());
}

void SmallButton::paintEvent(QPaintEvent*) {
    const OrPalette& pal = OrPalette::of(this);
    const bool hasLabel = !text().isEmpty();
    const Layout l = layoutOf(hasLabel);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, pal.surface);
    p.setPen(QPen(pal.border, 1));
    p.drawPath(pill);
    QColor ripple = pal.text;
    ripple.setAlphaF(0.12);
    // Drawn after the fill and before the icons and label, which stay on top of the ripple.
    _ripple.paint(p, pill, ripple);
    double x = l.pad;
    if (!_leading.isEmpty()) {
        p.save();
        p.translate(x, (height() - l.lead) / 2);
        IconPainter{_leading, l.lead, pal.text, false}.paint(p);
        p.restore();
        x += l.lead + (hasLabel ? 6 : 0);
    }
    if (hasLabel) {
        const double w = textWidth(text(), labelStyle());
        // paintText measures again and elides what does not fit; the spare pixel keeps the label
        // whole. x still moves on by w, as sizeHint counts it.
        paintText(p, QRectF(x, 0, w + 1, height()), text(), labelStyle(), pal.text);
        x += w;
    }
    if (!_trailing.isEmpty()) {
        p.save();
        p.translate(x + 4, (height() - 13) / 2.0);
        IconPainter{_trailing, 13, pal.text, false}.paint(p);
        p.restore();
    }
}

}  // namespace orlun
