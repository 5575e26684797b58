#pragma once
// The animal that runs in the full play band: one AnimalView driven by AnimalRules of its
// own, following the player's spectrum. A click makes it jump; a right-click opens the
// animal menu (none, random, the eight kinds, and the way to the design view) through the
// shell's desk menu; resting the pointer on it for 1 s shows how. While the pointer is over
// it, the animal sits and looks out.
//
// The widget is the animal's box (the play band's spot) and takes the pointer over all of
// it. The sprite draws beyond the box (leaps, glow), so its view lives beside the box in the
// parent widget, stacked under it; without a parent it is clipped to the box.
//
// bandHasAnimal says whether the full band carries its own animal at all; where it says no,
// the animal runs on the turntable's record. Main thread. The constructor throws
// std::invalid_argument when the services lack the player or the settings.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "core/clock.h"
#include "widgets/app_scope.h"
#include "widgets/desk_menu_item.h"

namespace orlun {

class AnimalRules;
class AnimalView;
class AppSettings;
class DeskMenu;

// True when the band is at least 300 px high and an animal is shown (the "animal" setting
// is not empty). Never throws.
bool bandHasAnimal(const AppSettings& settings, double bandHeight) noexcept;

class BandAnimal : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 tooltipDelayMs = 1000;
    static constexpr QSize spotSize{112, 56};

    // `kindId`: the shown animal as the settings give it; `color`: its body colour.
    BandAnimal(const AppServices& services, QString kindId, QColor color,
               QWidget* parent = nullptr);
    ~BandAnimal() override;

    // A rebuild with a new configuration: the rules (and their controller) stay.
    void setConfig(QString kindId, QColor color);
    const QString& kindId() const noexcept { return _kindId; }
    QColor color() const noexcept { return _color; }

    // Shows the animal menu at a global position; answers it (null when none could be shown).
    DeskMenu* showMenu(QPoint globalPos);
    // The entries of the animal menu, in the language now chosen.
    QList<DeskMenuItem> menuItems();
    static QString menuHeader();
    static QString tooltipText();

    AnimalRules& rules() noexcept { return *_rules; }
    AnimalView* view() const noexcept;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void placeView();
    void restartTooltip(QPoint globalPos);

    AppServices _services;
    QString _kindId;
    QColor _color;
    std::unique_ptr<AnimalRules> _rules;
    QPointer<AnimalView> _view;
    ClockTimer _tooltipTimer;
    QPoint _pointer;
    bool _hovered = false;
};

}  // namespace orlun
