/*
 * Draws the player's state as a band and turns mouse presses into player commands. No layout is
 * stored: the rectangle functions work from the present size, and painting and mouse handling
 * share them, so a button is hit exactly where it is drawn. The position is read from the player
 * at each paint, and a timer repaints during playback. A press on the seek line only starts a
 * preview in _dragFraction; moves update it, and the release does the one real seek.
 */
#include "shell/simple_play_band.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/async.h"
#include "playback/player.h"
#include "settings/l10n.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

SimplePlayBand::SimplePlayBand(Player* player, QWidget* parent) : QWidget(parent), _player(player) {
    setObjectName(QStringLiteral("playBand"));
    _tick.setInterval(500);
    // The position advances without a change signal being relied on, so this repaint twice a
    // second keeps the line and the time moving.
    connect(&_tick, &QTimer::timeout, this, [this] { update(); });
    if (player) {
        connect(player, &Observable::changed, this, [this] {
            // The timer runs only during playback; a paused band repaints just on changes.
            if (_player && _player->isPlaying()) _tick.start();
            else _tick.stop();
            update();
        });
    }
}

// Whole seconds, rounded down, with hours only when needed: 65000 gives "1:05" and 3725000 gives
// "1:02:05". Negative values show as "0:00".
QString SimplePlayBand::timeText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms / 1000);
    const QLatin1Char zero('0');
    if (s >= 3600) {
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}

// Top of a 36 px button centred in the band. The 44 px play button starts 4 px higher and the 28
// px buttons 4 px lower, so all share one centre line.
double SimplePlayBand::controlsTop() const { return (height() - 36) / 2.0; }
QRectF SimplePlayBand::prevRect() const { return {20, controlsTop(), 36, 36}; }
QRectF SimplePlayBand::playRect() const { return {62, controlsTop() - 4, 44, 44}; }
QRectF SimplePlayBand::nextRect() const { return {112, controlsTop(), 36, 36}; }
// At a width of 1200 the line runs from 540 to 1004. The 120 px after it hold the time text, and
// the last 76 px the lyrics and queue buttons. At 616 px or less the width is 0, which painting
// and seeking both take as no seek line.
QRectF SimplePlayBand::seekRect() const {
    const double left = std::max(420.0, width() * 0.45);
    return {left, height() / 2.0 - 8, std::max(0.0, width() - left - 120 - 76), 16};
}
QRectF SimplePlayBand::lyricsRect() const { return {width() - 76.0, controlsTop() + 4, 28, 28}; }
QRectF SimplePlayBand::queueRect() const { return {width() - 42.0, controlsTop() + 4, 28, 28}; }

void SimplePlayBand::setActions(std::function<void()> lyrics, std::function<void()> queue) {
    _onLyrics = std::move(lyrics);
    _onQueue = std::move(queue);
}

void SimplePlayBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, pal.bgGradient[0]);
    bg.setColorAt(1, pal.bgGradient[1]);
    p.fillRect(rect(), bg);
    const TrackRef track = _player ? _player->current() : TrackRef();
    const bool playing = _player && _player->isPlaying();
    auto icon = [&](const QRectF& r, const QString& svg, double size, const QColor& c) {
        p.save();
        p.translate(r.center() - QPointF(size / 2, size / 2));
        IconPainter{svg, size, c}.paint(p);
        p.restore();
    };
    icon(prevRect(), DeskIcons::prev(), 20, pal.bandText);
    QPainterPath circle;
    circle.addEllipse(playRect());
    p.fillPath(circle, pal.bandAccent);
    icon(playRect(), playing ? OrIcons::pause() : OrIcons::play(), 20, pal.accentInk);
    icon(nextRect(), DeskIcons::next(), 20, pal.bandText);
    icon(lyricsRect(), DeskIcons::lyr(), 18, pal.bandTextDim);
    icon(queueRect(), DeskIcons::queue(), 18, pal.bandTextDim);
    const double textLeft = 170;
    // The title and artist end 24 px before the seek line, so they get more room as the band
    // widens.
    const double textRight = seekRect().left() - 24;
    const QString title = track ? track->title : dt(QStringLiteral("再生していません"), QStringLiteral("Nothing playing"));
    const QString sub = track ? track->artist + (track->album.isEmpty() ? QString() : QStringLiteral(" · ") + track->album)
                              : QString();
    paintText(p, QRectF(textLeft, height() / 2.0 - 22, std::max(0.0, textRight - textLeft), 22),
              title, ds(15).withWeight(700), pal.bandText);
    if (!sub.isEmpty()) {
        paintText(p, QRectF(textLeft, height() / 2.0 + 2, std::max(0.0, textRight - textLeft), 18),
                  sub, ds(12), pal.bandTextDim);
    }
    const QRectF seek = seekRect();
    // Without a line there is no place for the time text either, so both are left out.
    if (seek.width() <= 0) return;
    const qint64 pos = _player ? qint64(std::chrono::duration_cast<std::chrono::milliseconds>(_player->position()).count()) : 0;
    const qint64 len = _player ? qint64(std::chrono::duration_cast<std::chrono::milliseconds>(_player->duration()).count()) : 0;
    // A length of 0 would divide by zero; the knob then rests at the start.
    double fraction = len > 0 ? std::clamp(double(pos) / double(len), 0.0, 1.0) : 0.0;
    // During a drag the knob follows the mouse, not the playback.
    if (_dragFraction) fraction = *_dragFraction;
    const QRectF line(seek.left(), seek.center().y() - 2, seek.width(), 4);
    QPainterPath lineP;
    lineP.addRoundedRect(line, 2, 2);
    p.fillPath(lineP, pal.seekTrack);
    QRectF done = line;
    done.setWidth(line.width() * fraction);
    QPainterPath doneP;
    doneP.addRoundedRect(done, 2, 2);
    p.fillPath(doneP, pal.bandAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.bandAccent);
    p.drawEllipse(QPointF(done.right(), line.center().y()), 6, 6);
    const TextStyle ts = ds(11).withTabular().withColor(pal.bandTextDim);
    paintText(p, QRectF(seek.right() + 10, seek.top(), 100, seek.height()),
              timeText(qint64(fraction * double(len))) + QStringLiteral(" / ") + timeText(len), ts,
              pal.bandTextDim);
}

void SimplePlayBand::seekTo(double x) {
    const QRectF seek = seekRect();
    if (!_player || seek.width() <= 0) return;
    // Clamped because a drag may be released far outside the line; that seeks to the start or the
    // end.
    const double f = std::clamp((x - seek.left()) / seek.width(), 0.0, 1.0);
    const auto len = _player->duration();
    startDetached(_player->seek(std::chrono::duration_cast<Player::Duration>(len * f)));
}

void SimplePlayBand::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton) return;
    // These two come before the player check, so they work without a player too.
    if (lyricsRect().contains(at)) {
        if (_onLyrics) _onLyrics();
        return;
    }
    if (queueRect().contains(at)) {
        if (_onQueue) _onQueue();
        return;
    }
    if (!_player) return;
    if (playRect().contains(at)) {
        startDetached(_player->toggle());
    } else if (prevRect().contains(at)) {
        startDetached(_player->previous());
    } else if (nextRect().contains(at)) {
        startDetached(_player->next());
    } else if (seekRect().adjusted(0, -6, 0, 6).contains(at)) {
        const QRectF seek = seekRect();
        _dragFraction = std::clamp((at.x() - seek.left()) / seek.width(), 0.0, 1.0);
        update();
    }
}

void SimplePlayBand::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragFraction) return;
    const QRectF seek = seekRect();
    _dragFraction = std::clamp((event->position().x() - seek.left()) / seek.width(), 0.0, 1.0);
    update();
}

void SimplePlayBand::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragFraction) return;
    // Ends the preview before seeking, so the next paint reads the player's position again. A
    // plain click takes the same path and seeks to the clicked point.
    _dragFraction.reset();
    seekTo(event->position().x());
    update();
}

}  // namespace orlun
