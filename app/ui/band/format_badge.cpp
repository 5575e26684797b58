#include "ui/band/format_badge.h"

#include <QPainter>
#include <cmath>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
TextStyle badgeStyle(const QColor& color) { return ds(11).withWeight(700).withColor(color); }
}  // namespace

QString formatOf(const QString& path) {
    // The extension of the file name only: a dot in a folder name is no extension.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {};
    const QString ext = name.mid(dot + 1).toUpper();
    if (ext == u"M4A" || ext == u"MP4" || ext == u"AAC") return QStringLiteral("AAC");
    if (ext == u"OGG") return QStringLiteral("Ogg");
    if (ext == u"OPUS") return QStringLiteral("Opus");
    return ext;
}

QString formatOf(const Track& track) { return formatOf(track.path); }

FormatBadge::FormatBadge(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void FormatBadge::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    setFixedSize(sizeHint());
    update();
}

QSize FormatBadge::sizeHint() const {
    if (_text.isEmpty()) return {0, 0};
    const double w = textWidth(_text, badgeStyle(Qt::black)) + 2 * padH + 2;
    return {int(std::ceil(w)), int(lineHeight + 2)};
}

void FormatBadge::paintEvent(QPaintEvent*) {
    if (_text.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    paintText(p, QRectF(1 + padH, 1, width() - 2 - 2 * padH, lineHeight), _text,
              badgeStyle(pal.textDim), pal.textDim, Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace orlun
