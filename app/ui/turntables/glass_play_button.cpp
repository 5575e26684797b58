/*
 * Implements a round play/pause button whose widget is a square larger than the disc, leaving room
 * for shadows. setPlaying is the one place that changes the state after construction, and it
 * updates icon, text and accessible name together; a click does not flip the state by itself.
 * Painting and hit testing both start from discRect, so the visible disc and the clickable area
 * agree. The accent is read afresh at each paint, so a changed setting shows with the next
 * repaint.
 */
#include "ui/turntables/glass_play_button.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/glass_painter.h"
#include "ui/turntables/seek_colors.h"
#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}
// Leaves its pen and brush set on the painter; callers that draw afterwards set their own.
void fillDisc(QPainter& p, QPointF c, double r, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
}
void blurredDisc(QPainter& p, QPointF c, double r, const QColor& color, double sigma) {
    paintBlurred(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), sigma, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        fillDisc(q, c, r, color);
    });
}
}  // namespace

// _playing starts as the opposite of the argument so that setPlaying below does not return early
// and the first label gets set. The settings pointer is stored, not owned, and must outlive the
// button. A size of 88 gives a widget of 88 + 80 = 168.
GlassPlayButton::GlassPlayButton(bool playing, double size, AppSettings* settings, QWidget* parent)
    : QAbstractButton(parent), _playing(!playing), _size(size), _settings(settings) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = int(std::ceil(size)) + 2 * shadowMargin;
    resize(side, side);
    setPlaying(playing);
}

void GlassPlayButton::setPlaying(bool playing) {
    if (playing == _playing) return;
    _playing = playing;
    const QString label = playing ? dt(QStringLiteral("一時停止"), QStringLiteral("Pause")) : dt(QStringLiteral("再生"), QStringLiteral("Play"));
    setText(label);
    setAccessibleName(label);
    update();
}

// Moves the widget by its own centre, which is the disc's centre when the size is whole. Rounding
// keeps the position on whole pixels.
void GlassPlayButton::placeDisc(QPointF centre) {
    move(int(std::round(centre.x() - width() / 2.0)), int(std::round(centre.y() - height() / 2.0)));
}

QRectF GlassPlayButton::discRect() const {
    return QRectF(shadowMargin, shadowMargin, _size, _size);
}

QColor GlassPlayButton::accent() const {
    const bool dark = OrPalette::of(this).isDark;
    if (_settings) {
        // Null settings and an empty colour both end at the default below.
        if (auto c = _settings->btnColorOn(dark)) return *c;
    }
    return QColor::fromRgba(0xFF38B6FF);
}

// Limits clicks to the circle, or the shadow margin would react too. At size 88 the centre is (84,
// 84), and a press 50 away misses the radius of 44.
bool GlassPlayButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - discRect().center();
    return std::hypot(d.x(), d.y()) <= _size / 2;
}

void GlassPlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = discRect();
    const QColor c = accent();
    const QColor rim = withAlpha(lerpColor(c, Qt::white, 0.45), 0.55);
    const QPointF centre = disc.center();
    const double r = _size / 2;
    if (OrPalette::of(this).isDark) {
        blurredDisc(p, centre, r, withAlpha(c, 0.4), 12);
        blurredDisc(p, centre, r, withAlpha(c, 0.7), 5);
        // The glass covers radius r, so just a ring 1 wide remains of this disc.
        fillDisc(p, centre, r + 1, rim);
    } else {
        blurredDisc(p, centre + QPointF(0, 14), r, withAlpha(c, 0.4), 14);
        fillDisc(p, centre, r + 7, QColor::fromRgba(0x61FFFFFF));
        fillDisc(p, centre, r + 1, QColor::fromRgba(0xBFFFFFFF));
    }
    p.save();
    // GlassPainter draws from (0, 0), hence the shift to the disc's corner.
    p.translate(disc.topLeft());
    GlassPainter{c}.paint(p, disc.size());
    p.restore();

    const double icon = iconSize(_size);
    const double dpr = devicePixelRatioF();
    const QColor ink = isLightAccent(c) ? QColor::fromRgba(0xFF14203A) : QColor(Qt::white);
    // Rendered in device pixels and drawn into the logical size to stay sharp: at size 88 and a
    // ratio of 2, 68 pixels go into 34.
    QImage img = renderIcon(_playing ? OrIcons::pause() : OrIcons::play(),
                            int(std::ceil(icon * dpr)), ink);
    p.drawImage(QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), img);
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(0xCC38B6FF), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r + 3, r + 3);
    }
}

}  // namespace orlun
