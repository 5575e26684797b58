/*
 * Shows the player's position as a fraction of the song's length and turns a press or drag into
 * one seek on release. Player changes run follow(), which keeps a repeating repaint going during
 * playback, and each paint reads the position again through shown(). A press in the strip sets
 * _pressAt, a far enough move sets _drag, and the release clears both before it seeks.
 */
#include "ui/band/thin_seek.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/band/vol_painter.h"
#include "ui/library/song_col.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

ThinSeek::ThinSeek(Player& player, AppSettings* settings, Clock& clock, QWidget* parent)
    : QWidget(parent), _player(player), _settings(settings), _refresh(clock) {
    setMinimumHeight(int(stripHeight));
    connect(&player, &Observable::changed, this, &ThinSeek::follow);
    if (settings) connect(settings, &Observable::changed, this, qOverload<>(&QWidget::update));
    follow();
}

QSize ThinSeek::sizeHint() const { return {400, int(stripHeight)}; }

void ThinSeek::follow() {
    if (_player.isPlaying()) {
        if (!_refresh.isActive()) {
            _refresh.startRepeating(refreshMs, [this] { update(); });
        }
    } else {
        _refresh.stop();
    }
    _lastDuration = durationMs();
    update();
}

qint64 ThinSeek::durationMs() const {
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(_player.duration()).count());
}

double ThinSeek::shown() const {
    // The drag wins over the position, so the knob stays with the pointer while playback goes on.
    if (_drag) return *_drag;
    const qint64 d = durationMs();
    // No length yet: show the start and avoid dividing by zero.
    if (d <= 0) return 0;
    const qint64 pos =
        qint64(std::chrono::duration_cast<std::chrono::milliseconds>(_player.position()).count());
    return std::clamp(double(pos) / double(d), 0.0, 1.0);
}

QRectF ThinSeek::stripRect() const {
    // Both sides give up 48 px for a time text and its gap: a 400 px widget has a 304 px strip. At
    // 96 px or less the strip's width is 0, and frac() then returns 0.
    const double left = timeWidth + gap;
    return {left, (height() - stripHeight) / 2, std::max(0.0, width() - 2 * left), stripHeight};
}

QString ThinSeek::leftText() const {
    return fmtDuration(std::chrono::milliseconds(std::llround(double(durationMs()) * shown())));
}

QString ThinSeek::rightText() const { return fmtDuration(std::chrono::milliseconds(durationMs())); }

double ThinSeek::frac(double x) const {
    const QRectF s = stripRect();
    return s.width() > 0 ? std::clamp((x - s.left()) / s.width(), 0.0, 1.0) : 0.0;
}

void ThinSeek::paintEvent(QPaintEvent*) {
    _lastDuration = durationMs();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    const TextStyle time = ds(11).withColor(pal.bandTextDim).withTabular();
    paintText(p, QRectF(0, 0, timeWidth, height()), leftText(), time, pal.bandTextDim,
              Qt::AlignRight | Qt::AlignVCenter, false);
    paintText(p, QRectF(width() - timeWidth, 0, timeWidth, height()), rightText(), time,
              pal.bandTextDim, Qt::AlignLeft | Qt::AlignVCenter, false);
    const QColor fill = (_settings ? _settings->glowColor() : std::nullopt).value_or(pal.bandAccent);
    const QRectF s = stripRect();
    p.translate(s.topLeft());
    ThinSeekPainter{shown(), pal.seekTrack, fill}.paint(p, s.size());
}

void ThinSeek::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !stripRect().contains(event->position())) {
        event->ignore();
        return;
    }
    _pressAt = event->position();
}

void ThinSeek::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressAt) return;
    // Only the horizontal distance counts, and only until the drag has begun; after that the
    // pointer may return to the press point and still drag.
    if (!_drag && std::abs(event->position().x() - _pressAt->x()) < QApplication::startDragDistance()) {
        return;
    }
    _drag = frac(event->position().x());
    update();
}

void ThinSeek::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressAt) return;
    _pressAt.reset();
    // The length recorded by the last follow() or paint, not a fresh one from the player.
    const qint64 d = _lastDuration;
    double fraction = 0;
    if (_drag) {
        fraction = *_drag;
        _drag.reset();
    } else {
        // A click seeks to where the button was released, not pressed; frac() clamps a point
        // outside the strip to its ends.
        fraction = frac(event->position().x());
    }
    update();
    // A length of 240000 ms and a fraction of 0.25 give 60000 ms.
    const auto target = std::chrono::milliseconds(std::llround(double(d) * fraction));
    startDetached(_player.seek(std::chrono::duration_cast<Player::Duration>(target)));
}

}  // namespace orlun
