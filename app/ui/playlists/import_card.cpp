/*
 * Paints a fixed-size tile, with a dashed outline, an icon and two text rows centred as one block,
 * and reports a left click through the callback given at construction. The layout is computed from
 * the stored size, not from the widget's current geometry.
 */
#include "ui/playlists/import_card.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/playlists/dash_painter.h"

namespace orlun {

ImportCard::ImportCard(double size, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _size(size), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("importCard"));
    setCursor(Qt::PointingHandCursor);
}

QString ImportCard::text() {
    // Both languages hold exactly one line break, because paintEvent reserves height for two rows.
    return dt(QStringLiteral("m3u8 をここに\nドロップしてインポート"), QStringLiteral("Drop an m3u8\nhere to import"));
}

void ImportCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DashPainter(p.border).paint(painter, QSizeF(_size, _size));
    const TextStyle style = ds(12).withColor(p.textDim);
    const double lines = 2 * style.lineHeight();
    // Centres the 22 px icon, a 6 px gap and the rows: size 160 with a line height of 17 gives
    // (160 - 62) / 2 = 49, and the text starts 28 lower.
    const double top = (_size - (22 + 6 + lines)) / 2;
    painter.save();
    painter.translate((_size - 22) / 2, top);
    IconPainter{DeskIcons::imp(), 22, p.textDim, false}.paint(painter);
    painter.restore();
    const QStringList rows = text().split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        paintText(painter, QRectF(0, top + 28 + i * style.lineHeight(), _size, style.lineHeight()), rows[i], style,
                  p.textDim, Qt::AlignCenter);
    }
}

void ImportCard::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the click, and an empty callback is allowed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

}  // namespace orlun
