#pragma once
// The escape overlay of the full play band: when the band starts or stops carrying its own
// animal (its height crosses 300 px), the animal does not jump between the record and the
// band; this overlay takes it over, flies it along an EscapePlan and hands it to the other
// place when the trip ends. It writes the shared AnimalEscapeLink: moving when a trip
// begins, the target place when it ends, is cut short or cannot run.
//
// The play band makes one overlay (keeping it while it stays in the full band with an
// animal and a link), lays it over the whole band on top of its other children (a parent's
// size is followed by itself) and hands it new options at every rebuild. A change of the
// band-has-animal flag starts a trip (or reverses the running one from where the animal is);
// a new kind or link, a missing spot or animations held by the AnimationGate end the trip
// at once, the animal simply shown at its destination. Changes take effect after the next
// frame, and of several requested in one frame only the last one runs.
//
// The overlay takes no pointer input. While a trip runs it keeps a hidden AnimalView (the
// ticker and behaviour of the animal, driven through its controller's pose override) and
// paints that animal rotated and mirrored about the bottom centre of the frame's box; with
// no trip it paints nothing and asks for no frames.
//
// Main thread. The constructor and setOptions throw std::invalid_argument without a link.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/animal_escape/animal_escape_link.h"
#include "ui/animal_escape/animal_spot.h"
#include "ui/animal_escape/escape_frame.h"
#include "ui/animal_escape/escape_plan.h"
#include "ui/animals/animal_controller.h"

namespace orlun {

class AnimalView;
class FrameClock;

struct AnimalEscapeOptions {
    AnimalEscapeLink* link = nullptr;      // the desk shell's link; required, not owned
    bool animalInBand = false;             // bandHasAnimal for the band's current height
    std::optional<AnimalSpot> recordSpot;  // the turntable's animal spot, in band pixels
    std::optional<AnimalSpot> bandSpot;    // bottom centre and height of the band animal's box
    QString kindId;                        // the shown animal
    QColor color = QColor::fromRgba(0xFF7FD6FF);
};

class AnimalEscape : public QWidget {
    Q_OBJECT
public:
    explicit AnimalEscape(AnimalEscapeOptions options, QWidget* parent = nullptr);
    ~AnimalEscape() override;

    // The play band's rebuild: a new kind or link ends a running trip; a changed flag starts
    // a trip or reverses the running one; a spot gone missing ends the running trip.
    void setOptions(AnimalEscapeOptions options);
    const AnimalEscapeOptions& options() const noexcept { return _o; }

    // The place the animal must end in: band when the band carries it, else record.
    AnimalPlace target() const noexcept;
    // The frame on screen; none while no trip shows.
    const std::optional<EscapeFrame>& frame() const noexcept { return _frame; }
    const std::optional<EscapePlan>& plan() const noexcept { return _plan; }
    double elapsed() const noexcept { return _elapsed; }
    bool animationsOff() const noexcept { return _animationsOff; }
    // Counts deferred actions and the disposal; only the newest deferred action runs.
    quint64 generation() const noexcept { return _generation; }
    const AnimalController& controller() const noexcept { return _ctl; }
    // The animal view of the running trip; null while no trip shows.
    AnimalView* view() const noexcept;
    // Where the frame's animal paints, sprite margins included, in the overlay's pixels.
    static QRectF paintRect(const EscapeFrame& frame);

Q_SIGNALS:
    // The frame on screen changed (a new frame, or none).
    void frameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later(void (AnimalEscape::*action)());
    void start();
    void tick(double dt);
    void showFrame(EscapeFrame frame);
    void finish();
    void setFrame(std::optional<EscapeFrame> frame);
    void setLink(AnimalPlace place);
    void readPlatform();
    void followParent();

    AnimalEscapeOptions _o;
    QPointer<AnimalEscapeLink> _link;  // guards against a link gone before the overlay
    FrameClock& _frames;
    AnimalController _ctl;
    std::optional<EscapeFrame> _frame;
    std::optional<EscapePlan> _plan;
    double _elapsed = 0;
    bool _animationsOff = false;
    quint64 _generation = 0;
    quint64 _laterId = 0;  // the frame subscription of the pending deferred action
    QPointer<AnimalView> _view;
};

}  // namespace orlun
