#pragma once
// AnimalPlacer: the small record of the design page on which the user drags the running
// animal along the rim to choose where it runs. It shows the current song's record and,
// standing on the inside of the rim with its head towards the centre, the chosen animal held
// still. The angle of a pointer is atan2(-dx, dy) about the centre (0 straight down, growing
// clockwise on screen); points within 6 px of the centre are ignored. A drag sets the angle
// without storing it and stores it at its end; a tap stores the tapped angle at once.
// The placer redraws when the settings or the player change. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

namespace orlun {

class AnimalView;
class AppSettings;
class MediaLibrary;
class Player;
class RecordDisc;

class AnimalPlacer : public QWidget {
    Q_OBJECT
public:
    static constexpr double deadZone = 6;      // px around the centre that set nothing
    static constexpr double dragStartPx = 3;   // a press moved this far becomes a drag

    // `settings` and `player` are required (std::invalid_argument); `library` may be null.
    AnimalPlacer(AppSettings* settings, Player* player, MediaLibrary* library, double size,
                 QWidget* parent = nullptr);
    ~AnimalPlacer() override;

    // The angle of `point` (widget coordinates) for a placer of edge `size`; none within the
    // dead zone around the centre.
    static std::optional<double> angleAt(QPointF point, double size) noexcept;
    // Where the animal's feet stand for an angle, and its box.
    static QPointF feetAt(double angle, double size) noexcept;
    static QSizeF animalBox(double size) noexcept;

    double size() const noexcept { return _size; }
    // The kind the animal shows ("random" shows the cat).
    QString shownKind() const;
    const AnimalView* animal() const noexcept { return _view; }
    bool dragging() const noexcept { return _dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void paintAnimal();
    QColor animalColor() const;

    AppSettings* _settings;
    Player* _player;
    double _size;
    RecordDisc* _disc;
    QWidget* _layer;    // above the record: the animal is painted into it
    AnimalView* _view;  // hidden: holds the still animal, drawn turned onto the record
    std::optional<QPointF> _press;
    bool _dragging = false;
};

}  // namespace orlun
