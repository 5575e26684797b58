/*
 * Shows the mini player as a centred square over a coloured background, with a title strip on top.
 * Changes of the player, the settings or the theme lead to rebuild, which notes a new song or
 * colour, starts the frame ticker if something has to move and lays out the children again. Each
 * tick advances the song fade and the colour and calls rebuild in turn, until both values reach 1
 * and the ticker unsubscribes. finishMotion jumps straight to that end state when animation is not
 * allowed.
 */
#include "ui/mini_view/mini_pip_view.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "library/track.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/mini_view/mini_title_strip.h"
#include "ui/mini_view/ring_pip_view.h"
#include "ui/nowplaying/player_look.h"
#include "ui/turntables/cubic_curve.h"
#include "ui/turntables/turntable.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_theme.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr CubicCurve easeInOut{0.42, 0, 0.58, 1};
// The record centre of the players in the 400 by 400 box: the point the zoom keeps.
constexpr QPointF zoomCentre{180, 206};

// No song gives nullopt, so comparing two results also covers starting from or ending in silence.
std::optional<qint64> idOf(const TrackRef& t) { return t ? std::optional<qint64>(t->id) : std::nullopt; }

qint64 msOf(AudioEngine::Duration d) { return duration_cast<milliseconds>(d).count(); }

QColor mix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

}  // namespace

MiniPipView::MiniPipView(MediaLibrary* library, Player* player, AppSettings* settings, DeskTheme& theme,
                         ChannelHub* hub, FrameClock& frames, QWidget* parent)
    : QWidget(parent), _library(library), _player(player), _settings(settings), _theme(theme), _hub(hub),
      _frames(frames), _fallbackAnimal(RingPipView::randomAnimal()) {
    if (!player || !settings) throw std::invalid_argument("MiniPipView needs the player and the settings");
    setObjectName(QStringLiteral("miniPipView"));
    AnimationGate::markMiniStage(this);
    _content = new QWidget(this);
    _content->setAttribute(Qt::WA_TranslucentBackground);
    _strip = new MiniTitleStrip(this);
    _strip->hide();
    // Set before the first rebuild, as are the three colours below, so that the opening song and
    // background appear at once instead of counting as changes to animate.
    _song = player->current();
    _bgNow = _bgFrom = _bgTo = backgroundFor(kind(), dark());
    connect(player, &Observable::changed, this, &MiniPipView::rebuild);
    connect(settings, &Observable::changed, this, &MiniPipView::rebuild);
    connect(&theme, &Observable::changed, this, &MiniPipView::rebuild);
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] {
        // Motion under way jumps to its end when the gate closes.
        if (!AnimationGate::instance().allowedIn(this)) finishMotion();
    });
    rebuild();
}

MiniPipView::~MiniPipView() {
    // The frame callback captures this view, so it must not outlive it.
    if (_tick) _frames.unsubscribe(_tick);
}

QColor MiniPipView::backgroundFor(PlayerKind kind, bool dark) noexcept {
    if (kind == PlayerKind::none) return argb(0xFF141821);
    return argb(dark ? 0xFF0F1A2A : 0xFFE8EEF9);
}

QRectF MiniPipView::contentBox(QSizeF size) noexcept {
    // A view of 640 by 400 gives a square of 400 at x 120, y 0. The lower bound keeps a negative
    // size from giving a negative edge.
    const double side = std::max(0.0, std::min(size.width(), size.height()));
    return QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

QRectF MiniPipView::playerSquare(bool zoom, double side) noexcept {
    if (!zoom) return QRectF(0, 0, side, side);
    const double k = side / box;
    // Keeps the record centre in place while the square doubles. For side 200, k is 0.5 and the
    // square is 400 wide at (-90, -103); the centre then lies at (180 - 90, 206 - 103) = (90,
    // 103), just where it lies without zoom.
    return QRectF(-zoomCentre.x() * k, -zoomCentre.y() * k, 2 * side, 2 * side);
}

QString MiniPipView::titleOf(const Track& track) {
    return track.title + QStringLiteral(" · ") + track.artist;
}

PlayerKind MiniPipView::kind() const {
    if (!_settings) return PlayerKind::standard;
    return _settings->miniSame() ? _settings->npKind() : _settings->miniKind();
}

bool MiniPipView::dark() const { return _theme.isDark(); }

double MiniPipView::fadeOpacity() const noexcept {
    return fading() ? 1 - easeInOut.at(_fade) : 0;
}

void MiniPipView::watch() {
    const TrackRef current = _player ? _player->current() : nullptr;
    // Compares ids rather than references, so a fresh object for the same song starts no fade.
    if (idOf(current) == idOf(_song)) return;
    _previous = _song;
    _song = current;
    // A fade needs a song on both sides; starting from or stopping to nothing switches at once.
    if (_previous && _song) {
        _fade = 0;
        // -1 marks a start time not yet known. The first tick fills it in, so the fade is timed
        // from its first frame.
        _fadeStart = -1;
        startTicker();
    }
}

void MiniPipView::rebuild() {
    if (!_player || !_settings) return;
    watch();
    const QColor bg = backgroundFor(kind(), dark());
    // Compared with the target, not with the colour drawn now; otherwise each rebuild from a tick
    // would restart the change. The start is the current colour, so a switch midway does not jump.
    if (bg != _bgTo) {
        _bgFrom = _bgNow;
        _bgTo = bg;
        _bgT = 0;
        _bgStart = -1;
        startTicker();
    }
    layoutPlayer();
    layoutStrip();
    update();
}

// Keeps just one of the two player views alive: the other kind's view is deleted before its own is
// created or updated.
void MiniPipView::layoutPlayer() {
    const QRectF boxRect = contentBox(size());
    _content->setGeometry(boxRect.toRect());
    const double side = _content->width();
    if (kind() == PlayerKind::jacket) {
        if (_turntable) {
            delete _turntable;
            _turntable = nullptr;
        }
        if (!_ring) {
            _ring = new RingPipView(_fallbackAnimal, _player, _settings, dark(), _hub, _content);
            _ring->show();
        }
        _ring->setDark(dark());
        _ring->setGeometry(_content->rect());
        return;
    }
    if (_ring) {
        delete _ring;
        _ring = nullptr;
    }
    Player* player = _player;
    const QRectF square = playerSquare(_settings->miniZoom(), side);
    TurntableConfig c;
    c.track = player->current();
    c.playing = player->isPlaying();
    c.look = miniLookOf(*_settings, dark());
    c.size = square.width();
    // The callbacks guard the player because the turntable may ask for a position after it is
    // gone.
    c.position = [p = QPointer<Player>(player)] { return p ? msOf(p->position()) : 0; };
    c.loading = false;
    c.clip = true;
    c.layers = TurntableLayer::all;
    c.recordOnly = false;
    c.hideDisc = false;
    // The old song is passed on only while fading.
    c.fadeTrack = fading() ? _previous : nullptr;
    c.fade = fadeOpacity();
    c.player = player;
    c.progress = [p = QPointer<Player>(player)] {
        if (!p) return 0.0;
        const qint64 d = msOf(p->duration());
        // An unknown or zero length gives 0 instead of a division by zero.
        if (d <= 0) return 0.0;
        return std::clamp(double(msOf(p->position())) / double(d), 0.0, 1.0);
    };
    if (!_turntable) {
        _turntable = new Turntable(_library, std::move(c), _frames, _content);
        // A child added to a parent that is already visible stays hidden until it is shown.
        _turntable->show();
    } else {
        _turntable->setConfig(std::move(c));
    }
    // With zoom the corner is negative, and the part of the square outside `_content` is cut off
    // by it.
    _turntable->placeSquare(square.topLeft());
}

void MiniPipView::layoutStrip() {
    const double m = std::min(width(), height());
    const TrackRef current = _player ? _player->current() : nullptr;
    if (!current || m <= MiniTitleStrip::minSide) {
        _strip->hide();
        return;
    }
    // The none kind has a dark background in both themes, so it takes the dark setting even on the
    // light one.
    const bool darkText = dark() || kind() == PlayerKind::none;
    // fading() is true only with a previous song, so the dereference cannot meet null.
    const QString previous = fading() ? titleOf(*_previous) : QString();
    _strip->setContent(m, darkText, titleOf(*current), previous, fading() ? _fade : 1.0);
    _strip->setGeometry(QRectF(0, 0, width(), MiniTitleStrip::heightFor(m)).toRect());
    _strip->show();
    _strip->raise();
}

void MiniPipView::startTicker() {
    if (!AnimationGate::instance().allowedIn(this)) {
        finishMotion();
        return;
    }
    // One subscription drives both the fade and the colour; a motion that starts while the other
    // runs joins it.
    if (_tick) return;
    _tick = _frames.subscribe(this, [this](qint64 ms) { tick(ms); });
}

void MiniPipView::tick(qint64 nowMs) {
    if (_fade < 1) {
        if (_fadeStart < 0) _fadeStart = nowMs;
        // With 600 ms for the fade, a frame 150 ms after the start gives 0.25.
        _fade = std::min(1.0, double(nowMs - _fadeStart) / fadeMs);
    }
    if (_bgT < 1) {
        if (_bgStart < 0) _bgStart = nowMs;
        _bgT = std::min(1.0, double(nowMs - _bgStart) / backgroundMs);
        _bgNow = mix(_bgFrom, _bgTo, _bgT);
    }
    if (_fade >= 1 && _bgT >= 1 && _tick) {
        // Done before rebuild, so that a song or colour change noticed there can subscribe anew.
        _frames.unsubscribe(_tick);
        _tick = 0;
    }
    rebuild();
}

void MiniPipView::finishMotion() {
    if (_tick) {
        _frames.unsubscribe(_tick);
        _tick = 0;
    }
    // Read before the values are overwritten, so the children are laid out again only if something
    // was moving. The layouts are called directly, not through rebuild, which could lead back
    // here.
    const bool moved = _fade < 1 || _bgT < 1;
    _fade = 1;
    _bgT = 1;
    _bgNow = _bgTo;
    if (moved) {
        layoutPlayer();
        layoutStrip();
        update();
    }
}

void MiniPipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _bgNow);
}

void MiniPipView::resizeEvent(QResizeEvent*) {
    layoutPlayer();
    layoutStrip();
}

}  // namespace orlun
