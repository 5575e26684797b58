/*
 * Paints a dim label followed by a chevron and passes clicks to a callback with the point from
 * menuPointBelow. The label's style, the 4 px gap and the 13 px icon appear in both sizeHint and
 * paintEvent and must stay equal there.
 */
#include "widgets/small_button_like.h"

#include <QPainter>
#include <cmath>

#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/small_button.h"
#include "widgets/text_style.h"

namespace orlun {

SmallButtonLike::SmallButtonLike(QString label, std::function<void(QPointF)> onTap,
                                 QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap(menuPointBelow(this));
    });
}

void SmallButtonLike::setLabel(const QString& label) {
    setText(label);
    // The fixed size policy makes the layout rely on sizeHint, which depends on the label.
    updateGeometry();
    update();
}

QSize SmallButtonLike::sizeHint() const {
    // A label 40.2 px wide gives 57.2, rounded up to 58 so the chevron keeps its full width.
    return {int(std::ceil(textWidth(text(), ds(12.5)) + 4 + 13)), 22};
}

void SmallButtonLike::paintEvent(QPaintEvent*) {
    const QColor dim = OrPalette::of(this).textDim;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = textWidth(text(), ds(12.5));
    paintText(p, QRectF(0, 0, w + 1, height()), text(), ds(12.5), dim);
    // The chevron follows the measured text, not the widget's right edge.
    p.translate(w + 4, (height() - 13) / 2.0);
    IconPainter{DeskIcons::down(), 13, dim, false}.paint(p);
}

}  // namespace orlun
