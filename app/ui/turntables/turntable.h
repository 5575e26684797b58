#pragma once
// Turntable: the record player element. A square of `size` logical pixels showing the
// record with the track's artwork on its label, turning while the song plays, on one of the
// four player bodies or bare, with the tone arm following the song, the modern player's lid
// and display, the glow ring, the sheen and the animal on the record. It draws in the 400 x
// 400 design space scaled to its edge and owns the animations (spin, arm, lid, thud), which
// tick on the FrameClock only while something moves and the AnimationGate allows. The
// animal on the record is drawn into the stack between the record and the arm; it moves
// with the music while the record plays.
//
// The drawing reaches beyond the square (the modern body and lid to x 710, arms, shadows),
// so the widget is larger than the square by margins (`reach`) and places the square inside
// itself; it takes no pointer input but the start button (a child button reachable by
// keyboard and announced as "Play"/"Pause"); other presses fall through to the parent.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/turntables/arm_motion.h"
#include "ui/turntables/kept_arm.h"
#include "ui/turntables/lid_motion.h"
#include "ui/turntables/record_sprite.h"
#include "ui/turntables/spin_motion.h"
#include "ui/turntables/still_layer.h"
#include "ui/turntables/turntable_config.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/turntable_geom.h"

class QAbstractButton;

namespace orlun {

class AnimalRunner;
class ArtworkLoader;
class FrameClock;
class HdrLink;
class MediaLibrary;
class ModernLcd;

class Turntable : public QWidget {
    Q_OBJECT
public:
    // `library` may be null (the default artwork shows); `frames` must outlive the element.
    Turntable(MediaLibrary* library, TurntableConfig config, FrameClock& frames,
              QWidget* parent = nullptr);
    ~Turntable() override;

    // A new configuration; the animation state is kept.
    void setConfig(TurntableConfig config);
    const TurntableConfig& config() const noexcept { return _cfg; }

    // Where the animal of `look` stands on a turntable of edge `size`, or none without one.
    static std::optional<AnimalSpot> animalSpot(const PlayerLook& look, double size);
    // The arm angles of a kind (start, end, rest).
    static ArmAngles armAngles(PlayerKind kind) noexcept;
    // The start button's centre in design units, none for kinds without one.
    static std::optional<QPointF> startButtonCentre(PlayerKind kind) noexcept;
    // How far the drawing reaches beyond the square, in design units.
    static QMarginsF reach(PlayerKind kind) noexcept;

    // The square inside the widget.
    QRectF squareRect() const;
    // Moves the widget so that its square's top left lies at `topLeft` of the parent.
    void placeSquare(QPointF topLeft);
    // Cuts off the drawing right of `x` (square coordinates), and the widget with it; none
    // draws everything.
    void setRightCut(std::optional<double> x);

    // How the parts that do not move are drawn: copied from their kept pictures, or each
    // drawn anew in its place in the stack (what the kept pictures must look like).
    enum class StillParts { kept, drawn };
    // Draws the whole player with the square at the painter's origin.
    void paintScene(QPainter& painter, StillParts still = StillParts::kept);

    // The animation state (tests).
    const SpinMotion& spin() const noexcept { return _spin; }
    const ArmMotion& arm() const noexcept { return _arm; }
    const LidMotion& lid() const noexcept { return _lid; }
    double lidDeg() const noexcept;
    double thudY() const noexcept;
    bool spinTicking() const noexcept { return _spinTick != 0; }
    bool armTicking() const noexcept { return _armTick != 0; }
    bool lidTicking() const noexcept { return _lidTick != 0; }
    bool animalTicking() const noexcept { return _animalTick != 0; }
    // How often the resting modern lid was drawn into its kept picture.
    int lidRedraws() const noexcept { return _lidLayer.redraws(); }
    // The arm's kept picture (how often it was drawn, at which angle).
    const KeptArm& keptArm() const noexcept { return _keptArm; }
    // The animal on the record, none without one (no animal in the look, record only, or
    // the disc hidden).
    AnimalRunner* animal() const noexcept { return _animal.get(); }
    bool bodyDrawn() const noexcept;
    QAbstractButton* startButton() const noexcept;
    ArtworkLoader& artwork() const noexcept { return *_art; }
    // The record's rotation now, radians.
    double recordAngle() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(const TurntableConfig& previous, bool first);
    void updateGeometryForSize();
    void updateArtwork();
    void updateStartButton();
    void updateTickers();
    void startSpinTicker();
    void startArmTicker();
    void startLidTicker();
    void startAnimalTicker();
    void updateAnimal();
    void updateHdr();
    void stopTicker(quint64& id);
    void paintUnder(QPainter& p);
    void paintOver(QPainter& p, StillParts still);
    bool djControlsUnder() const noexcept;
    void paintLid(QPainter& p, StillParts still);
    void paintArm(QPainter& p, StillParts still, QPointF pivot,
                  const std::function<void(QPainter&, double)>& draw);
    void paintAnimal(QPainter& p, const TurntableGeom& geom);
    QByteArray stillKey(char layer) const;
    double progress() const;
    bool armPlaying() const noexcept;

    TurntableConfig _cfg;
    FrameClock& _frames;
    SpinMotion _spin;
    ArmMotion _arm;
    LidMotion _lid;
    quint64 _spinTick = 0;
    quint64 _armTick = 0;
    quint64 _lidTick = 0;
    quint64 _animalTick = 0;
    int _animalFrame = -1;
    qint64 _lidLast = -1;
    ArtworkLoader* _art;
    ArtworkLoader* _fadeArt;
    RecordSprite _sprite;
    RecordSprite _fadeSprite;
    ModernLcd* _lcd = nullptr;
    QAbstractButton* _start;
    std::optional<double> _rightCut;
    QPointF _squareTopLeft;
    QMetaObject::Connection _dropLink;
    // The parts that do not move, each kept as an image: everything under the record (with
    // the DJ controls while nothing may pass over them), the sheen, the DJ controls and
    // pivot around the arm, and the modern lid while it rests.
    StillLayer _underLayer;
    StillLayer _sheenLayer;
    StillLayer _belowArmLayer;
    StillLayer _besideArmLayer;
    StillLayer _aboveArmLayer;
    StillLayer _lidLayer;
    // The arm, redrawn when the song has moved it by a visible amount.
    KeptArm _keptArm;
    std::unique_ptr<AnimalRunner> _animal;
    std::unique_ptr<HdrLink> _spotLink;
    std::unique_ptr<HdrLink> _logoLink;
};

}  // namespace orlun
