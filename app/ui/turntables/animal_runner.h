#pragma once
// AnimalRunner: the animal that runs on a record. It owns the AnimalRules made with the
// record flag (an animal on the record only hops) for its whole life and an AnimalView that
// those rules drive, following the player's spectrum; the view keeps its behaviour state
// across new inputs (a new kind keeps the same rules).
//
// The view is a child of `host`. The ring of the mini window shows it as it is; the
// turntable hides it and draws its motion into its own stack with paint(), between the
// record and the arm (a child widget would sit above the arm). The view ticks on the shared
// FrameClock only while the animal moves and the AnimationGate allows it.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QWidget;

namespace orlun {

class AnimalRules;
class AnimalView;
class Player;

class AnimalRunner : public QObject {
    Q_OBJECT
public:
    // `player` may be null: the animal runs without music. `host` parents the view.
    AnimalRunner(QString kind, bool running, QColor color, Player* player, QWidget* host);
    // Deletes the view (it reads the rules' controller), then disposes the rules.
    ~AnimalRunner() override;

    // New inputs from a build of the host; the rules and the view stay the same objects.
    void setInputs(QString kind, bool running, QColor color, Player* player);

    // Draws the animal standing on the bottom of `box` (painter coordinates), at
    // `pixelsPerUnit` device-independent pixels per painter unit, as the view would.
    void paint(QPainter& painter, const QRectF& box, double pixelsPerUnit) const;

    const QString& kind() const noexcept { return _kind; }
    bool running() const noexcept { return _running; }
    QColor color() const noexcept { return _color; }
    AnimalView& view() const noexcept;
    AnimalRules& rules() const noexcept;

private:
    void build();

    QString _kind;
    bool _running;
    QColor _color;
    QPointer<Player> _player;
    std::unique_ptr<AnimalRules> _rules;
    QPointer<AnimalView> _view;
};

}  // namespace orlun
