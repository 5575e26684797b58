#pragma once
// The floor the record players are measured against: the whole record's kept picture (grooves,
// label and gloss in one) drawn turned about its centre into the record's box.

#include <QPainter>
#include <QRectF>
#include <cmath>
#include <numbers>

#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/record_sprite.h"

namespace orlun::bench {

inline void drawTurnedRecord(QPainter& p, orlun::RecordSprite& sprite, const QRectF& box, double angle) {
    const int pixels = int(std::ceil(box.width() * orlun::deviceScale(p)));
    const QPixmap& pm = sprite.pixmapFor(orlun::ArtworkLoader::placeholder(), pixels);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(box.center());
    p.rotate(angle * 180.0 / std::numbers::pi);
    p.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), pm, QRectF(pm.rect()));
    p.restore();
}

}  // namespace orlun::bench
