#include "ui/turntables/turntable.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/dotted_ring_painter.h"
#include "ui/nowplaying/glow_ring_painter.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/animal_view/animal_view.h"
#include "ui/nowplaying/hdr_link.h"
#include "ui/turntables/animal_runner.h"
#include "ui/turntables/arm_painter.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/dj_base_painter.h"
#include "ui/turntables/dj_controls_painter.h"
#include "ui/turntables/dj_pivot_painter.h"
#include "ui/turntables/modern_arm_painter.h"
#include "ui/turntables/modern_geometry.h"
#include "ui/turntables/modern_lcd.h"
#include "ui/turntables/modern_lid_painter.h"
#include "ui/turntables/modern_shell_painter.h"
#include "ui/turntables/player_marks.h"
#include "ui/turntables/record_stack.h"
#include "ui/turntables/standard_base_painter.h"
#include "ui/turntables/start_button.h"
#include "ui/turntables/wood_base.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

std::optional<qint64> idOf(const TrackRef& t) {
    return t ? std::optional<qint64>(t->id) : std::nullopt;
}

bool gateOpen(const QObject* element) { return AnimationGate::instance().allowedIn(element); }

// Where the DJ player's still parts around the arm draw, in design units: the lamp with its
// glow, the pitch column (lever, knob, scale and fader) and the pivot with its shadows.
constexpr QRectF djLampArea{0, 0, 60, 60};
constexpr QRectF djColumnArea{354, 100, 48, 280};
constexpr QRectF djPivotArea{270, 0, 140, 150};
// The modern lid with its shadows, before its tilt.
constexpr QRectF lidArea{61, 103, 682, 236};

// A part that does not move: copied from its kept picture, or drawn in its place.
void paintStill(QPainter& p, Turntable::StillParts how, StillLayer& layer, const QRectF& rect,
                const QByteArray& key, const std::function<void(QPainter&)>& draw) {
    if (how == Turntable::StillParts::kept) return layer.paint(p, rect, key, draw);
    p.save();
    draw(p);
    p.restore();
}

}  // namespace

Turntable::Turntable(MediaLibrary* library, TurntableConfig config, FrameClock& frames,
                     QWidget* parent)
    : QWidget(parent), _cfg(std::move(config)), _frames(frames), _lid(_cfg.lidOpen.value_or(false)),
      _art(new ArtworkLoader(library, this)), _fadeArt(new ArtworkLoader(library, this)),
      _start(new StartButton(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(_art, &ArtworkLoader::changed, this, [this] { update(); });
    connect(_fadeArt, &ArtworkLoader::changed, this, [this] { update(); });
    connect(_start, &QAbstractButton::clicked, this, [this] {
        if (_cfg.onPlayPause) _cfg.onPlayPause();
    });
    connect(&AnimationGate::instance(), &AnimationGate::changed, this, [this] { updateTickers(); });
    _arm = ArmMotion(ArmMotion::target(armAngles(_cfg.look.kind), armPlaying(), progress()));
    apply(_cfg, true);
}

Turntable::~Turntable() {
    if (_spotLink) _spotLink->dispose();
    if (_logoLink) _logoLink->dispose();
    stopTicker(_animalTick);
    _animal.reset();
    stopTicker(_spinTick);
    stopTicker(_armTick);
    stopTicker(_lidTick);
}

ArmAngles Turntable::armAngles(PlayerKind kind) noexcept {
    switch (kind) {
    case PlayerKind::modern: return {1, 36, 1};
    case PlayerKind::dj: return {-2, 20, -18};
    default: return {-2.5, 17, -24};
    }
}

std::optional<QPointF> Turntable::startButtonCentre(PlayerKind kind) noexcept {
    switch (kind) {
    case PlayerKind::standard:
    case PlayerKind::wood: return QPointF(350, 62);
    case PlayerKind::dj: return QPointF(346, 74);
    case PlayerKind::modern: return QPointF(330, 262);
    default: return std::nullopt;
    }
}

QMarginsF Turntable::reach(PlayerKind kind) noexcept {
    return kind == PlayerKind::modern ? QMarginsF(30, 30, 340, 50) : QMarginsF(30, 30, 30, 50);
}

std::optional<AnimalSpot> Turntable::animalSpot(const PlayerLook& look, double size) {
    if (!look.animal || look.animal->isEmpty()) return std::nullopt;
    const TurntableGeom geom = TurntableGeom::of(look.kind);
    const double k = size / 400;
    return AnimalSpot{animalFoot(geom, look.animalAngle) * k, 60 * k, look.animalAngle};
}

bool Turntable::bodyDrawn() const noexcept {
    return PlayerLook::isPlayerKind(_cfg.look.kind) && !_cfg.recordOnly;
}

bool Turntable::armPlaying() const noexcept {
    return _cfg.look.kind == PlayerKind::modern || _cfg.playing;
}

double Turntable::progress() const {
    return _cfg.progress ? _cfg.progress() : 0.0;
}

QAbstractButton* Turntable::startButton() const noexcept { return _start; }

double Turntable::recordAngle() const noexcept {
    return _spin.phase() * twoPi + _cfg.scratchAngle.value_or(0.0);
}

double Turntable::lidDeg() const noexcept {
    return _lid.deg(AnimationGate::instance().reducedMotion());
}

double Turntable::thudY() const noexcept { return _lid.thudY(); }

void Turntable::setConfig(TurntableConfig config) {
    TurntableConfig previous = std::exchange(_cfg, std::move(config));
    apply(previous, false);
}

void Turntable::apply(const TurntableConfig& previous, bool first) {
    setCurrentGlowColor(_cfg.look.glowColor);
    updateHdr();
    const bool modern = _cfg.look.kind == PlayerKind::modern;

    // The record's spin.
    if (first) {
        if (_cfg.playing && !_cfg.scratchAngle) _spin.set(true, true, 0);
    } else {
        if (previous.scratchAngle && !_cfg.scratchAngle) _spin.fold(*previous.scratchAngle);
        if (!_cfg.scratchAngle) {
            const bool released = previous.scratchAngle.has_value();
            const double ramp = modern ? (_cfg.playing ? SpinMotion::startRampMs
                                                       : SpinMotion::stopRampMs)
                                       : 0;
            _spin.set(_cfg.playing, released, ramp);
        } else {
            _spin.set(false, true, 0);
        }
    }

    // The arm follows the song (the modern arm is held at its place while paused).
    _arm.setTarget(ArmMotion::target(armAngles(_cfg.look.kind), armPlaying(), progress()));

    // The modern lid.
    if (modern && _cfg.lidOpen.value_or(false) != _lid.open()) _lid.move(_cfg.lidOpen.value_or(false));

    // The modern display lives on the lid.
    if (modern && bodyDrawn()) {
        ModernLcd::Config lc{_cfg.look.lcd, _cfg.playing, _cfg.loading, _cfg.position};
        if (!_lcd) {
            _lcd = new ModernLcd(std::move(lc), _frames, this);
            connect(_lcd, &ModernLcd::changed, this, [this] { update(); });
        } else {
            _lcd->setConfig(std::move(lc));
        }
    } else if (_lcd) {
        delete _lcd;
        _lcd = nullptr;
    }

    if (_dropLink) disconnect(_dropLink);
    if (_cfg.drop && _cfg.drop->intro)
        _dropLink = connect(_cfg.drop->intro.data(), &Observable::changed, this, [this] { update(); });

    updateArtwork();
    updateAnimal();
    updateGeometryForSize();
    updateStartButton();
    updateTickers();
    // Every configuration starts the arm's ticker: it follows the song while playing.
    if (gateOpen(this)) startArmTicker();
    update();
}

void Turntable::updateHdr() {
    // Neither the light spots nor the mark ask for extended brightness here: the links
    // only send their hide messages when every link is told to send again.
    if (!_spotLink) {
        ChannelHub* hub = _cfg.hub;
        _spotLink = std::make_unique<HdrLink>(
            _frames,
            [hub] {
                return HdrLink::post(hub, QStringLiteral("spots"),
                                     QVariantMap{{QStringLiteral("group"), QStringLiteral("tt")},
                                                 {QStringLiteral("items"), QVariantList{}}});
            },
            [] { return std::optional<HdrSend>(); });
        _logoLink = std::make_unique<HdrLink>(
            _frames,
            [hub] {
                return HdrLink::post(hub, QStringLiteral("iconHide"),
                                     QVariantMap{{QStringLiteral("id"), QStringLiteral("tt-logo")}});
            },
            [] { return std::optional<HdrSend>(); });
    }
    if (_spotLink->shown()) _spotLink->request();
    if (_logoLink->shown()) _logoLink->request();
}

void Turntable::updateAnimal() {
    const PlayerLook& l = _cfg.look;
    const bool wanted = l.animal && !l.animal->isEmpty() && !_cfg.recordOnly && !_cfg.hideDisc;
    if (!wanted) {
        stopTicker(_animalTick);
        _animal.reset();
        return;
    }
    const QColor color = acc(l.dark).runner;
    if (!_animal) {
        _animal = std::make_unique<AnimalRunner>(*l.animal, _cfg.playing, color, _cfg.player, this);
        // Drawn into the stack by paintAnimal, below the arm.
        _animal->view().setAttribute(Qt::WA_TransparentForMouseEvents);
        _animal->view().hide();
        _animalFrame = -1;
    } else {
        _animal->setInputs(*l.animal, _cfg.playing, color, _cfg.player);
    }
}

void Turntable::updateArtwork() {
    const TurntableGeom geom = TurntableGeom::of(_cfg.look.kind, _cfg.recordOnly);
    const double dpr = devicePixelRatioF();
    const double f = std::round(std::clamp(_cfg.size * 2 * geom.radius / 400 * dpr, 128.0, 1024.0));
    const int art = int(std::clamp(std::round(f * 0.4), 128.0, 512.0));
    _art->setTrack(idOf(_cfg.track), art);
    if (_cfg.fadeTrack) _fadeArt->setTrack(idOf(_cfg.fadeTrack), art);
}

void Turntable::updateGeometryForSize() {
    const QMarginsF m = reach(_cfg.look.kind) * (_cfg.size / 400);
    QSize want(int(std::ceil(_cfg.size + m.left() + m.right())),
               int(std::ceil(_cfg.size + m.top() + m.bottom())));
    // Nothing draws right of the cut: the widget ends there, so that its repaints leave
    // what lies beside it alone.
    if (_rightCut && *_rightCut < _cfg.size + m.right())
        want.setWidth(std::max(0, int(std::ceil(squareRect().left() + *_rightCut))));
    setGeometry(QRect(QPoint(int(std::floor(_squareTopLeft.x() - m.left())),
                             int(std::floor(_squareTopLeft.y() - m.top()))),
                      want));
}

QRectF Turntable::squareRect() const {
    const QMarginsF m = reach(_cfg.look.kind) * (_cfg.size / 400);
    const QPointF origin = _squareTopLeft - QPointF(std::floor(_squareTopLeft.x() - m.left()),
                                                    std::floor(_squareTopLeft.y() - m.top()));
    return QRectF(origin, QSizeF(_cfg.size, _cfg.size));
}

void Turntable::placeSquare(QPointF topLeft) {
    _squareTopLeft = topLeft;
    updateGeometryForSize();
    updateStartButton();
}

void Turntable::setRightCut(std::optional<double> x) {
    if (x == _rightCut) return;
    _rightCut = x;
    updateGeometryForSize();
    update();
}

void Turntable::updateStartButton() {
    const auto centre = startButtonCentre(_cfg.look.kind);
    const bool shown = _cfg.onPlayPause && bodyDrawn() && centre;
    _start->setVisible(shown);
    if (!shown) return;
    const double k = _cfg.size / 400;
    const QPointF c = squareRect().topLeft() + *centre * k;
    const double side = 60 * k;
    _start->setGeometry(QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toRect());
    static_cast<StartButton*>(_start)->setPlaying(_cfg.playing);
}

void Turntable::stopTicker(quint64& id) {
    if (id == 0) return;
    _frames.unsubscribe(id);
    id = 0;
}

void Turntable::startSpinTicker() {
    if (_spinTick != 0) return;
    _spin.forgetLastTick();
    _spinTick = _frames.subscribe(this, [this](qint64 ms) {
        if (!_spin.tick(ms)) stopTicker(_spinTick);
        update();
    });
}

void Turntable::startArmTicker() {
    if (_armTick != 0) return;
    _arm.forgetLastTick();
    _armTick = _frames.subscribe(this, [this](qint64 ms) {
        _arm.setTarget(ArmMotion::target(armAngles(_cfg.look.kind), armPlaying(), progress()));
        bool moved = false;
        if (!_arm.tick(ms, armPlaying(), &moved)) stopTicker(_armTick);
        if (moved) update();
    });
}

void Turntable::startLidTicker() {
    if (_lidTick != 0) return;
    _lidLast = -1;
    _lidTick = _frames.subscribe(this, [this](qint64 ms) {
        const double dt = _lidLast < 0 ? 0.0 : double(ms - _lidLast);
        _lidLast = ms;
        _lid.advance(dt, AnimationGate::instance().reducedMotion());
        if (!_lid.busy()) stopTicker(_lidTick);
        update();
    });
}

void Turntable::startAnimalTicker() {
    if (_animalTick != 0 || !_animal) return;
    // The animal's view steps its motion on its own ticks; this one repaints the stack
    // after each step and stops once the view rests.
    _animalTick = _frames.subscribe(this, [this](qint64) {
        if (!_animal) return stopTicker(_animalTick);
        const AnimalView& view = _animal->view();
        if (view.frame() != _animalFrame) {
            _animalFrame = view.frame();
            update();
        }
        if (!view.ticking()) stopTicker(_animalTick);
    });
}

void Turntable::updateTickers() {
    if (!gateOpen(this)) {
        // Nothing moves: the arm and lid show where they are going.
        stopTicker(_animalTick);
        stopTicker(_spinTick);
        stopTicker(_armTick);
        stopTicker(_lidTick);
        _arm = ArmMotion(_arm.targetDeg());
        if (_lid.busy()) _lid.advance(1e9, true);
        update();
        return;
    }
    if (_spin.speed() > 0 || _spin.target() > 0) startSpinTicker();
    if (_lid.busy()) startLidTicker();
    if (_animal && (_animal->running() || _animal->view().ticking())) startAnimalTicker();
    if (std::abs(_arm.deg() - _arm.targetDeg()) >= ArmMotion::settle || armPlaying())
        startArmTicker();
}

void Turntable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(squareRect().topLeft());
    paintScene(p);
}

void Turntable::paintScene(QPainter& p, StillParts still) {
    if (_cfg.size <= 0) return;
    p.save();
    if (_rightCut) p.setClipRect(QRectF(QPointF(-10000, -10000), QPointF(*_rightCut, 10000)),
                                 Qt::IntersectClip);
    const double k = _cfg.size / 400;
    p.scale(k, k);
    if (_cfg.clip) p.setClipRect(QRectF(0, 0, 400, 400), Qt::IntersectClip);
    if (_cfg.look.kind == PlayerKind::modern && bodyDrawn()) p.translate(0, thudY());

    const TurntableGeom geom = TurntableGeom::of(_cfg.look.kind, _cfg.recordOnly);
    // A steady frame copies the still parts and draws only the turned record, the arm and
    // what else moves.
    const QRectF whole = QRectF(0, 0, 400, 400).marginsAdded(reach(_cfg.look.kind));
    // The DJ controls lie clear of the record and its sheen: unless something else may pass
    // over them, they join the kept picture under the record instead of being copied apart
    // above it.
    const bool controlsUnder = still == StillParts::kept && djControlsUnder();
    QByteArray underKey = stillKey('u');
    if (controlsUnder) underKey += 'c';
    paintStill(p, still, _underLayer, whole, underKey, [&](QPainter& q) {
        paintUnder(q);
        if (!_cfg.hideDisc) paintRecordShadow(q, geom);
        if (controlsUnder) {
            const PlayerLook& l = _cfg.look;
            DjControlsPainter{l.djFinish, l.glow, l.dark}.paint(q, QSizeF(400, 400));
        }
    });
    if (!_cfg.hideDisc) {
        _sprite.paint(p, geom.box(), _art->image(), recordAngle());
        if (_cfg.fadeTrack && _cfg.fade > 0)
            _fadeSprite.paint(p, geom.box(), _fadeArt->image(), recordAngle(),
                              std::min(_cfg.fade, 1.0));
        paintStill(p, still, _sheenLayer, geom.box(), stillKey('s'),
                   [&](QPainter& q) { paintRecordSheen(q, geom); });
    }
    if (_cfg.drop) _cfg.drop->paint(p);
    if (!_cfg.recordOnly && !_cfg.hideDisc) paintAnimal(p, geom);
    paintOver(p, still);
    p.restore();
}

bool Turntable::djControlsUnder() const noexcept {
    // The falling disc of the intro and the animal may pass over the controls.
    return _cfg.look.kind == PlayerKind::dj && bodyDrawn() && !_cfg.drop && !_animal;
}

QByteArray Turntable::stillKey(char layer) const {
    // Everything the still parts are drawn from besides the painter's transform.
    const PlayerLook& l = _cfg.look;
    QByteArray key;
    key.reserve(24);
    key.append(layer);
    for (int v : {int(l.kind), int(l.dark), int(l.glow), int(l.modernBody), int(l.wood),
                  int(l.djFinish), int(l.ring), int(l.stdBody), int(_cfg.playing),
                  int(_cfg.hideDisc), int(_cfg.recordOnly)})
        key.append(char('0' + v));
    key.append(QByteArray::number(l.glowColor ? l.glowColor->rgba() : 0u, 16));
    return key;
}

void Turntable::paintUnder(QPainter& p) {
    const PlayerLook& l = _cfg.look;
    const QSizeF design(400, 400);
    if (!bodyDrawn()) {
        if (l.kind == PlayerKind::none && !_cfg.recordOnly) DottedRingPainter{}.paint(p, design);
        return;
    }
    switch (l.kind) {
    case PlayerKind::standard:
        StandardBasePainter{l.dark, l.glow, _cfg.playing, l.stdBody}.paint(p, design);
        PlayerMarks::standard(l.dark).paint(p);
        break;
    case PlayerKind::wood:
        WoodBase{l.wood}.paint(p, design);
        if (l.ring) GlowRingPainter{l.dark, _cfg.playing}.paint(p, design);
        break;
    case PlayerKind::modern:
        ModernShellPainter{l.modernBody}.paint(p, design);
        if (l.ring) GlowRingPainter{l.dark, _cfg.playing}.paint(p, design);
        break;
    case PlayerKind::dj:
        DjBasePainter{l.djFinish, l.glow, l.dark}.paint(p, design);
        if (l.ring) GlowRingPainter{l.dark, _cfg.playing}.paint(p, design);
        PlayerMarks::dj(l.djFinish).paint(p);
        break;
    default: break;
    }
}

void Turntable::paintAnimal(QPainter& p, const TurntableGeom& geom) {
    if (!_animal) return;
    const PlayerLook& l = _cfg.look;
    const QPointF foot = animalFoot(geom, l.animalAngle);
    p.save();
    p.translate(foot);
    p.rotate(l.animalAngle * 180 / std::numbers::pi);
    // The box is 120 x 60 design units with its bottom centre on the foot point; the
    // animal is drawn at the pixel size the box has on screen.
    _animal->paint(p, QRectF(-60, -60, 120, 60), _cfg.size / 400);
    p.restore();
}

void Turntable::paintOver(QPainter& p, StillParts still) {
    if (!bodyDrawn()) return;
    const PlayerLook& l = _cfg.look;
    const QSizeF design(400, 400);
    switch (l.kind) {
    case PlayerKind::standard:
        paintArm(p, still, ArmPainter::pivot, [&](QPainter& q, double deg) {
            ArmPainter{deg, l.dark, l.glow, acc(l.dark).base}.paint(q, design);
        });
        break;
    case PlayerKind::wood:
        paintArm(p, still, ArmPainter::pivot, [&](QPainter& q, double deg) {
            ArmPainter{deg, false, false, QColor::fromRgba(0xFF38B6FF)}.paint(q, design);
        });
        break;
    case PlayerKind::modern:
        paintArm(p, still, ModernArmPainter::pivot, [&](QPainter& q, double deg) {
            ModernArmPainter{l.modernBody, deg}.paint(q, design);
        });
        paintLid(p, still);
        break;
    case PlayerKind::dj: {
        // The controls lie in two places (the lamp top left, the pitch column on the
        // right): each is kept over its own area so that a frame copies no empty pixels.
        const auto controls = [&](QPainter& q) {
            DjControlsPainter{l.djFinish, l.glow, l.dark}.paint(q, design);
        };
        if (still == StillParts::drawn) {
            p.save();
            controls(p);
            p.restore();
        } else if (!djControlsUnder()) {
            _belowArmLayer.paint(p, djLampArea, stillKey('c'), controls);
            _besideArmLayer.paint(p, djColumnArea, stillKey('c'), controls);
        }
        paintArm(p, still, DjArmPainter::pivot, [&](QPainter& q, double deg) {
            DjArmPainter{deg, l.glow, l.dark}.paint(q, design);
        });
        paintStill(p, still, _aboveArmLayer, djPivotArea, stillKey('p'), [&](QPainter& q) {
            DjPivotPainter{l.djFinish, l.glow, l.dark}.paint(q, design);
        });
        break;
    }
    default: break;
    }
}

void Turntable::paintArm(QPainter& p, StillParts still, QPointF pivot,
                         const std::function<void(QPainter&, double)>& draw) {
    if (still == StillParts::drawn) {
        p.save();
        draw(p, _arm.deg());
        p.restore();
        return;
    }
    const QRectF whole = QRectF(0, 0, 400, 400).marginsAdded(reach(_cfg.look.kind));
    _keptArm.paint(p, _arm.deg(), pivot, whole, stillKey('a'), draw);
}

void Turntable::paintLid(QPainter& p, StillParts still) {
    const PlayerLook& l = _cfg.look;
    const double deg = lidDeg();
    if (_lcd) {
        // The display's dots sit on whole device pixels of the tilted lid.
        p.save();
        p.setTransform(lidMatrix(deg), true);
        _lcd->measure(p);
        p.restore();
    }
    // The lid and the display's panel and unlit grid, seen through the lid's tilt; the
    // lit dots change with the song and are drawn over them. The mark lies apart from the
    // display and is drawn directly: its own kept picture takes its resolution from the
    // whole tilted transform, which a picture of the lid would move.
    const auto lid = [&](QPainter& q) {
        q.setTransform(lidMatrix(deg), true);
        ModernLidPainter{l.modernBody, l.dark, lidOpenness(deg)}.paint(q, QSizeF(400, 400));
        if (_lcd) _lcd->paintGrid(q);
    };
    if (_lid.busy() || still == StillParts::drawn) {
        // A moving lid changes at every frame: drawn directly.
        p.save();
        lid(p);
        p.restore();
    } else {
        const QRectF whole = QRectF(0, 0, 400, 400).marginsAdded(reach(l.kind));
        const QRectF area = lidMatrix(deg).mapRect(lidArea).intersected(whole);
        QByteArray key = stillKey('l') + '/' + QByteArray::number(deg, 'g', 17);
        if (_lcd) {
            key += '/' + QByteArray::number(int(_lcd->config().color)) + char('0' + _lcd->config().loading) +
                   '/' + QByteArray::number(_lcd->gridCounter());
        }
        _lidLayer.paint(p, area, key, lid);
    }
    p.save();
    p.setTransform(lidMatrix(deg), true);
    PlayerMarks::modern(l.modernBody).paint(p);
    if (_lcd) _lcd->paintLit(p);
    p.restore();
}

}  // namespace orlun
