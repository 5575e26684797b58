/*
 * Paints the small card that stands for dragged songs: a cover square, the text of
 * trackDragChipText and, for several songs, a count badge. The card's width is summed up first,
 * because the pixmap must exist before anything is drawn, and the drawing then moves x along by
 * the same parts. A change to a gap or size has to be made in both places. Sizes are in logical
 * pixels and scaled once, when the pixmap is created.
 */
#include "ui/library/track_drag_chip.h"

#include <QPainter>
#include <QPainterPath>

#include "library/media_library.h"
#include "widgets/accent_colors.h"
#include "widgets/app_scope.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"

namespace orlun {

// Three songs starting with "A" give "A and 2 more", one song gives its bare title, and an empty
// list gives an empty string.
QString trackDragChipText(const QList<Track>& tracks) {
    if (tracks.isEmpty()) return {};
    const QString title = tracks.first().title;
    if (tracks.size() == 1) return title;
    const QString more = QString::number(tracks.size() - 1);
    return dt(title + QStringLiteral(" ほか ") + more + QStringLiteral(" 曲"),
              title + QStringLiteral(" and ") + more + QStringLiteral(" more"));
}

QPixmap trackDragChip(QWidget* context, const QList<Track>& tracks) {
    const OrPalette& p = OrPalette::of(context);
    const TextStyle text = ds(12).withColor(p.text);
    const QString line = trackDragChipText(tracks);
    // Long titles are held to 260, which is also the width handed to paintText later.
    const double textW = std::min(260.0, textWidth(line, text));
    const TextStyle badge = ds(11).withWeight(700).withColor(onAccent(p.accent));
    const QString count = QString::number(tracks.size());
    const double badgeW = tracks.size() > 1 ? textWidth(count, badge) + 12 : 0;
    // For 3 songs, a text 100 wide and a digit 7 wide, the badge is 19 and inner is 30 + 100 + 8 +
    // 19 = 157. The card adds 10 on each side, making 177 by 34.
    const double inner = (tracks.isEmpty() ? 0 : 22 + 8) + textW + (badgeW > 0 ? 8 + badgeW : 0);
    const QSizeF card(inner + 20, 34);
    const double margin = 32;  // room for the shadow
    const qreal dpr = context != nullptr ? context->devicePixelRatioF() : 1.0;
    // The pixmap is sized in device pixels: at a ratio of 2, a card of 177 by 34 with its margins
    // takes 482 by 196. Setting the ratio afterwards lets the painter work in logical units.
    QPixmap pix((QSizeF(card.width() + 2 * margin, card.height() + 2 * margin) * dpr).toSize());
    pix.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined content, so it is cleared before the translucent painting.
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.95);
    const QRectF box(QPointF(margin, margin), card);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    // The shadow: 8 px down, a soft edge of 24 px.
    const QColor shadow = p.isDark ? QColor(0, 0, 0, 140) : QColor(30, 60, 100, 46);
    // Twelve nested shapes, each with a twelfth of the shadow's alpha, overlap fully under the
    // card and thin out to one layer at 12 px. The lowest edge lies 8 + 12 = 20 px below the card,
    // inside the margin of 32.
    for (int i = 12; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(shadow.alphaF() / 12.0);
        QPainterPath s;
        s.addRoundedRect(box.translated(0, 8).adjusted(-i, -i, i, i), 8 + i, 8 + i);
        painter.fillPath(s, c);
    }
    painter.fillPath(path, p.surface);
    painter.setPen(QPen(p.accent, 1));
    painter.drawPath(path);
    double x = box.left() + 10;
    if (!tracks.isEmpty()) {
        QPainterPath cover;
        const QRectF r(x, box.center().y() - 11, 22, 22);
        cover.addRoundedRect(r, 3, 3);
        painter.fillPath(cover, p.surfaceAlt);
        // Only artwork already in the cache is used. Without a scope, a library or cached bytes,
        // the plain square painted above stays.
        if (auto* scope = findScope<AppScope>(context)) {
            if (MediaLibrary* lib = scope->services()->library) {
                if (const auto bytes = lib->cachedArtwork(tracks.first().id, 64)) {
                    QPixmap art;
                    art.loadFromData(*bytes);
                    // The clip rounds the cover's corners; restoring the painter keeps it from
                    // cutting off the text and the badge.
                    painter.save();
                    painter.setClipPath(cover);
                    painter.drawPixmap(r.toRect(), art);
                    painter.restore();
                }
            }
        }
        x += 22 + 8;
    }
    paintText(painter, QRectF(x, box.top(), textW, box.height()), line, text, p.text);
    x += textW;
    if (badgeW > 0) {
        x += 8;
        QPainterPath pill;
        const QRectF r(x, box.center().y() - 9, badgeW, 18);
        pill.addRoundedRect(r, 9, 9);
        painter.fillPath(pill, p.accent);
        paintText(painter, r, count, badge, onAccent(p.accent), Qt::AlignCenter);
    }
    return pix;
}

}  // namespace orlun
