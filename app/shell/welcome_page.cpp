#include "shell/welcome_page.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/or_icon.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {
// The shadow is blurred at a quarter of its size: a blur this wide shows no detail that the
// scaling loses, and costs a sixteenth.
constexpr double scale = 0.25;
constexpr double cardRadius = 22;
// How far the blur reaches beyond the card: three times its spread.
constexpr double reach = 3 * WelcomePage::shadowBlur;
}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {}

void WelcomePage::setCard(QWidget* card) {
    _card = card;
    update();
}

void WelcomePage::paintEvent(QPaintEvent*) {
    if (!_card) return;
    const QSize size = _card->size();
    if (size.isEmpty()) return;
    if (size != _shadowFor) {
        const QSizeF full(size.width() + 2 * reach, size.height() + 2 * reach);
        QImage img((full * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            QPainterPath box;
            box.addRoundedRect(QRectF(reach, reach, size.width(), size.height()), cardRadius, cardRadius);
            p.fillPath(box, argb(0xFF0F2433));
        }
        _shadow = gaussianBlur(img, shadowBlur * scale);
        _shadowFor = size;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(double(0x4D) / 255.0);
    const QRectF card(_card->geometry());
    p.drawImage(card.adjusted(-reach, -reach, reach, reach).translated(0, shadowDrop), _shadow);
}

}  // namespace orlun
