/*
 * Paints a small clickable chip whose size comes from the same text, style and padding that the
 * painting uses, so sizeHint() and paintEvent() must change together.
 */
#include "ui/large_view/close_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/dual_text.h"
#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {
constexpr double kIcon = 18;
constexpr double kGap = 8;
constexpr double kPadX = 8;
constexpr double kPadY = 4;
TextStyle chipStyle() { return ds(11); }
}  // namespace

CloseChip::CloseChip(std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), _onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("closeChip"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(text());
    resize(sizeHint());
}

QString CloseChip::text() { return dt(QStringLiteral("Esc で戻る"), QStringLiteral("Esc to go back")); }

QSize CloseChip::sizeHint() const {
    const double w = kPadX + kIcon + kGap + textWidth(text(), chipStyle()) + kPadX;
    // The taller of icon and text line decides: with a line height below 18 the chip is 4 + 18 + 4
    // = 26 high.
    const double h = kPadY + std::max(kIcon, chipStyle().lineHeight()) + kPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void CloseChip::paintEvent(QPaintEvent*) {
    const OrPalette& pal = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = pal.text;
    bg.setAlphaF(0.06);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(box, bg);
    const double mid = height() / 2.0;
    // The icon takes no position, so the painter is moved for it and restored before the text,
    // which uses widget coordinates.
    p.save();
    p.translate(kPadX, mid - kIcon / 2);
    IconPainter{DeskIcons::small(), kIcon, pal.textDim, false}.paint(p);
    p.restore();
    const double x = kPadX + kIcon + kGap;
    paintText(p, QRectF(x, 0, width() - x, height()), text(), chipStyle(), pal.textDim);
}

void CloseChip::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the pressed widget even when the pointer has left it; the rect test
    // lets a drag away cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) _onClick();
}

}  // namespace orlun
