/*
 * Joins a drawn turntable, a seek badge and the mouse to the player and its engine. State flows
 * one way: a change to the inputs, the drag or the player ends in rebuild(), which hands the
 * turntable a fresh configuration and refreshes the badge. A drag runs from dragStart through
 * dragUpdate to dragEnd; the last is a coroutine that waits on the engine and the player, with
 * _ending set meanwhile to keep other steps out. Points given to the gesture steps are relative to
 * the square, not to the larger widget.
 */
#include "ui/turntables/spin_turntable.h"

#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/turntables/player_menu.h"
#include "ui/turntables/seek_badge.h"
#include "widgets/desk_menu.h"

namespace orlun {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

qint64 msOf(AudioEngine::Duration d) { return duration_cast<milliseconds>(d).count(); }

// Runs a task started without waiting; its failure is dropped.
QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

SpinTurntable::SpinTurntable(SpinTurntableServices services, double size, PlayerLook look,
                             SpinTurntableIntro intro, FrameClock& frames, QWidget* parent)
    : QWidget(parent), _s(std::move(services)), _size(size), _look(std::move(look)),
      _intro(std::move(intro)) {
    // The library and the hub are left out of this check because they may be null.
    if (!_s.player || !_s.engine || !_s.settings || !_s.nav || !_s.sampleRateOf)
        throw std::invalid_argument("SpinTurntable needs the player, its engine, the settings, "
                                    "the navigation and the sample rates");
    setAttribute(Qt::WA_TranslucentBackground);
    _tt = new Turntable(_s.library, configNow(), frames, this);
    _badge = new SeekBadge(this);
    _badge->hide();
    connect(_s.player, &Observable::changed, this, [this] { onPlayerChanged(); });
    rebuild();
}

SpinTurntable::~SpinTurntable() = default;

void SpinTurntable::setInputs(double size, PlayerLook look, SpinTurntableIntro intro) {
    _size = size;
    _look = std::move(look);
    _intro = std::move(intro);
    rebuild();
}

void SpinTurntable::setRightCut(std::optional<double> x) {
    if (x == _rightCut) return;
    _rightCut = x;
    rebuild();
}

void SpinTurntable::placeSquare(QPointF topLeft) {
    _squareTopLeft = topLeft;
    rebuild();
}

QRectF SpinTurntable::squareRect() const {
    // The square sits inside the widget by the scaled reach of the drawing, so mouse positions
    // must have this corner subtracted before they are used as square coordinates.
    const QMarginsF m = Turntable::reach(_look.kind) * k();
    return QRectF(QPointF(m.left(), m.top()), QSizeF(_size, _size));
}

bool SpinTurntable::onDisc(QPointF point) const noexcept {
    const QPointF d = point - centre();
    // The record's radius is 158 units on a 400-unit square: at size 800, k() is 2 and the radius
    // 316 px.
    return std::hypot(d.x(), d.y()) <= 158 * k();
}

TurntableConfig SpinTurntable::configNow() const {
    Player* player = _s.player;
    TurntableConfig c;
    c.track = player->current();
    // An active drag counts as not playing, so the record's own turning does not add to the hand's
    // while the pause is still under way.
    c.playing = player->isPlaying() && !_drag.active();
    c.look = _look;
    c.size = _size;
    // The callbacks capture the player pointer rather than this view and read the player when
    // called, so position and progress stay current between two configurations.
    c.position = [player] { return msOf(player->position()); };
    c.loading = _intro.introRunning;
    c.lidOpen = _intro.discHidden;
    c.hideDisc = _intro.earlyIntro;
    c.drop = _intro.drop;
    c.scratchAngle = _drag.angle();
    c.player = player;
    c.hub = _s.hub;
    c.progress = [player] {
        const qint64 d = msOf(player->duration());
        // With no known length the progress is 0, which also avoids dividing by zero.
        if (d <= 0) return 0.0;
        return std::clamp(double(msOf(player->position())) / double(d), 0.0, 1.0);
    };
    c.onPlayPause = [player] { quietly(player->toggle()); };
    return c;
}

void SpinTurntable::rebuild() {
    const QMarginsF m = Turntable::reach(_look.kind) * k();
    _tt->setConfig(configNow());
    _tt->placeSquare(QPointF(m.left(), m.top()));
    std::optional<double> cut = _rightCut;
    // A modern player of size 400 is cut at 412 at the latest; a smaller cut from setRightCut
    // still wins.
    if (_look.kind == PlayerKind::modern) cut = std::min(cut.value_or(1.03 * _size), 1.03 * _size);
    _tt->setRightCut(cut);
    // Must follow the three calls above: each can resize the turntable, and this widget takes over
    // its final size.
    setGeometry(QRect(QPoint(int(std::floor(_squareTopLeft.x() - m.left())),
                             int(std::floor(_squareTopLeft.y() - m.top()))),
                      _tt->size()));
    setCursor(_s.player->current() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    updateBadge();
}

qint64 SpinTurntable::targetMs() const {
    return SpinDrag::targetMs(_drag.startMs(), _drag.angle().value_or(0.0),
                              msOf(_s.player->duration()));
}

void SpinTurntable::updateBadge() {
    const bool shown = _drag.active() && !_drag.scratching();
    _badge->setVisible(shown);
    if (!shown) return;
    const QPointF c = centre();
    // The box starts 64 px above the record but stays at least 4 px below the square's top. At
    // size 400 that is 206 - 158 - 64 = -16, raised to 4; at size 800 it is 32.
    const QPointF at(c.x() - 90, std::max(4.0, c.y() - 158 * k() - 64));
    _badge->placeBox(squareRect().topLeft() + at);
    // Reading the angle needs no check here, because a shown badge implies an active drag and thus
    // a present angle.
    _badge->setValues(*_drag.angle(), milliseconds(targetMs()), _s.player->duration());
    _badge->raise();
}

void SpinTurntable::onPlayerChanged() {
    // A song change during a drag ends it: the scratch voice stops, nothing seeks.
    const TrackRef current = _s.player->current();
    // While _ending is set, dragEnd is already finishing, so player changes that arrive then only
    // refresh the view.
    if (_drag.active() && !_ending && (!current || current->id != _drag.songId())) {
        quietly(dragEnd());
        return;
    }
    rebuild();
}

void SpinTurntable::dragStart(QPointF point) {
    const TrackRef song = _s.player->current();
    if (!song || !onDisc(point) || _drag.active()) return;
    // Position and playing state are read before the pause below; read afterwards, the drag would
    // forget that playback has to resume.
    const qint64 start = msOf(_s.player->position());
    const bool wasPlaying = _s.player->isPlaying();
    const bool scratching = _s.settings->spinMode() == SpinMode::scratch;
    // The drag begins before the pause so that a rebuild set off by the player already sees it as
    // active.
    _drag.begin(point, centre(), start, wasPlaying, scratching, song->id);
    if (wasPlaying) quietly(_s.player->pause());
    if (scratching) {
        const int rate = _s.sampleRateOf(song->id).value_or(defaultSampleRate);
        quietly(_s.engine->scratchBegin(song->path, milliseconds(start), rate));
    }
    setCursor(Qt::ClosedHandCursor);
    rebuild();
}

void SpinTurntable::dragUpdate(QPointF point) {
    if (!_drag.active() || _ending) return;
    // Only scratch mode yields seconds for the engine; a seek drag just changes the angle until
    // release.
    if (const auto seconds = _drag.update(point)) _s.engine->scratchMoveBy(*seconds);
    rebuild();
}

QCoro::Task<> SpinTurntable::dragEnd() {
    // Release and song change can both arrive here; the second call returns at once, so there is
    // one seek per drag.
    if (!_drag.active() || _ending) co_return;
    _ending = true;
    // The view may be destroyed during the waits below. What is needed across them is copied into
    // locals first, and the members are touched again only after self has been checked.
    QPointer<SpinTurntable> self(this);
    Player* player = _s.player;
    AudioEngine* engine = _s.engine;
    // A scratch goes back to where the drag began; a seek drag goes to the target of its final
    // angle.
    const qint64 target = _drag.scratching() ? _drag.startMs() : targetMs();
    const TrackRef current = player->current();
    const bool sameSong = current && current->id == _drag.songId();
    const bool wasPlaying = _drag.wasPlaying();
    if (_drag.scratching()) {
        _drag.setScratching(false);
        try {
            // A failure here is swallowed so that the seek still runs and _ending is cleared at
            // the end.
            co_await engine->scratchEnd();
        } catch (...) {
        }
    }
    if (sameSong) {
        try {
            co_await player->seek(milliseconds(target));
            if (wasPlaying) co_await player->play();
        } catch (...) {
        }
    }
    if (!self) co_return;
    _ending = false;
    _drag.clear();
    rebuild();
}

void SpinTurntable::openMenu(QPoint globalPos) {
    QWidget* win = window();
    showDeskMenu(this, win->mapFromGlobal(QPointF(globalPos)),
                 PlayerMenu::items(*_s.settings, *_s.nav), PlayerMenu::header());
}

void SpinTurntable::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position() - squareRect().topLeft();
    const bool inSquare = QRectF(0, 0, _size, _size).contains(at);
    if (!inSquare) {
        // A press in the margin around the square is passed on to the parent, since that area only
        // holds overhanging drawing.
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) dragStart(at);
    // Other buttons are accepted too: the menu opens on the right button's release, which Qt sends
    // to the widget that took the press.
    event->accept();
}

void SpinTurntable::mouseMoveEvent(QMouseEvent* event) {
    // The disc is tested only when the drag starts, so the pointer may leave the record without
    // ending it.
    if (_drag.active()) dragUpdate(event->position() - squareRect().topLeft());
}

void SpinTurntable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        openMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) quietly(dragEnd());
}

}  // namespace orlun
