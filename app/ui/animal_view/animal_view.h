#pragma once
// One animated animal on screen. It owns the animal's behaviour state, steps it once per
// frame of the shared FrameClock, optionally follows the music with its own beat tracker
// listening to a spectrum stream, and paints it with the animal painter. A driver may
// steer it through an AnimalController.
//
// The view asks for frames only while something moves: while the music plays (or in demo
// mode), and for a short while after playback stops so that a stop act can finish (at
// least 0.8 s, never 6 s or more); never when still, while the desktop asks for reduced
// motion, or while the AnimationGate holds animations. A stopped view shows its animal
// seated (or its still pose).
//
// The animal's box is the widget's rectangle less spriteMargins(): it draws beyond its box
// (leaps, glow), so place it with placeBox(). Thread: main thread. Nothing throws beyond
// allocation.

#include <QColor>
#include <QMarginsF>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/animal_view/animal_motion.h"
#include "ui/animal_view/beat_tracker.h"
#include "ui/animal_view/spectrum_stream.h"
#include "ui/animals/animal_controller.h"

namespace orlun {

class FrameClock;

struct AnimalViewOptions {
    QString kindId;                         // resolved with animalKindOf
    bool running = false;                   // the animal moves; false: it sits
    QColor color = QColor::fromRgba(0xFF7FD6FF);
    std::optional<SpectrumStream> spectrum; // the music to follow
    bool demo = false;                      // the demonstration cycle at 120 BPM
    bool still = false;                     // one fixed pose, never ticking
    AnimalController* controller = nullptr; // owned by the driver, outlives the view
};

class AnimalView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 stopMinMs = 800;   // frames at least this long after a stop
    static constexpr qint64 stopMaxMs = 6000;  // and never this long

    explicit AnimalView(AnimalViewOptions options, QWidget* parent = nullptr);
    ~AnimalView() override;

    // A new description (the caller rebuilt): kind, stream, stop and restart handled.
    void setOptions(AnimalViewOptions options);
    const AnimalViewOptions& options() const noexcept { return _o; }
    void setRunning(bool running);
    void setColor(QColor color);
    // Draws the animal mirrored left to right about the view's centre (its box's centre:
    // the sprite margins are the same on both sides). Changes nothing else.
    void setMirrored(bool mirrored);
    bool mirrored() const noexcept { return _mirrored; }

    // The room around the box the sprite paints into, for a box of that size.
    static QMarginsF spriteMargins(QSizeF box);
    // Places the view so that its box is `box` (in the parent's coordinates), with the
    // sprite margins around it. Without it the box is the whole widget.
    void placeBox(const QRectF& box);
    QRectF box() const;

    const AnimalMotion& motion() const noexcept { return *_m; }
    const BeatTracker* tracker() const noexcept { return _tracker.get(); }
    bool ticking() const noexcept { return _tickId != 0; }
    int frame() const noexcept { return _frame; }
    const QString& ownGait() const noexcept { return _ownGait; }
    bool calm() const noexcept { return _o.still || _reduceMotion; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void makeMotion();
    void listen();
    bool wantRun() const;
    void sync();
    void still();
    void onTick(qint64 elapsedMs);
    void readPlatform();
    double clockSeconds() const;

    AnimalViewOptions _o;
    FrameClock& _frames;
    std::unique_ptr<AnimalMotion> _m;
    std::unique_ptr<BeatTracker> _tracker;
    std::optional<std::vector<float>> _lastFrame;
    QMetaObject::Connection _subscription;
    quint64 _tickId = 0;
    qint64 _tickStartMs = 0;
    qint64 _lastTickMs = 0;
    qint64 _clockStartMs = 0;
    int _frame = 0;
    double _demoBeat = 0;
    QString _ownGait = QStringLiteral("gallop");
    double _gaitHold = 0;
    bool _reduceMotion = false;
    bool _gateAllows = true;
    std::optional<qint64> _stoppedAt;
    QMarginsF _margins;
    double _lastBeat = 0;
    bool _mirrored = false;
};

}  // namespace orlun
