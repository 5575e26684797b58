/*
 * Draws a chevron and a dim label by hand on a button base, which supplies the click handling; the
 * size hint and the painting share the same 14 + 6 px offset.
 */
#include "widgets/back_link.h"

#include <QPainter>
#include <cmath>

#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

BackLink::BackLink(QString label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap();
    });
}

QSize BackLink::sizeHint() const {
    // Rounded up so a fractional text width is not cut off.
    return {int(std::ceil(14 + 6 + textWidth(text(), ds(12)))), 22};
}

void BackLink::paintEvent(QPaintEvent*) {
    const QColor dim = OrPalette::of(this).textDim;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    // Centres the 14 px icon: at the hinted height of 22 it starts at y = 4.
    p.translate(0, (height() - 14) / 2.0);
    IconPainter{DeskIcons::left(), 14, dim, false}.paint(p);
    p.restore();
    paintText(p, QRectF(20, 0, width() - 20, height()), text(), ds(12), dim);
}

}  // namespace orlun
