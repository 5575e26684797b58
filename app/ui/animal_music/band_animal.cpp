/*
 * Puts the animal into the play band and handles the pointer over it. The widget itself takes the
 * mouse input while a separate view, which ignores the mouse, does the drawing; with a parent,
 * that view is a sibling stacked just below, so position, visibility and stacking have to be
 * passed on by hand. Player and animation-gate changes lead to one rebuild, which updates the
 * rules first and then the view's options. The rules drive the view through a shared controller,
 * so the view must be destroyed before them.
 */
#include "ui/animal_music/band_animal.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <cmath>
#include <stdexcept>

#include "core/dual_text.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animals/animal_kind.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/frame_clock.h"

namespace orlun {

namespace {

constexpr double kMinBandHeight = 300;

// Runs inside the first member initialiser, so a missing service throws before the rules, view or
// connections exist.
const AppServices& checked(const AppServices& services) {
    if (!services.player || !services.settings)
        throw std::invalid_argument("BandAnimal needs the player and the settings");
    return services;
}

}  // namespace

bool bandHasAnimal(const AppSettings& settings, double bandHeight) noexcept {
    // Written as a negated comparison so that a NaN height is refused as well.
    if (!(bandHeight >= kMinBandHeight)) return false;
    const std::optional<QString> shown = settings.shownAnimal();
    return shown && !shown->isEmpty();
}

BandAnimal::BandAnimal(const AppServices& services, QString kindId, QColor color,
                       QWidget* parent)
    : QWidget(parent),
      _services(checked(services)),
      _kindId(std::move(kindId)),
      _color(color),
      _rules(std::make_unique<AnimalRules>(FrameClock::shared().clock())),
      _tooltipTimer(FrameClock::shared().clock()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    AnimalViewOptions o;
    o.kindId = _kindId;
    o.color = _color;
    o.controller = &_rules->controller();
    // As a sibling the view belongs to the parent, not to this widget, hence the null checks
    // wherever it is used.
    _view = new AnimalView(std::move(o), parent ? parent : this);
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) _view->stackUnder(this);
    connect(_rules.get(), &AnimalRules::facingChanged, this, [this](bool backwards) {
        if (_view) _view->setMirrored(backwards);
    });
    connect(_services.player, &Player::changed, this, [this] { rebuild(); });
    connect(&AnimationGate::instance(), &AnimationGate::changed, this, [this] { rebuild(); });
    // The options above carry neither the running state nor the spectrum; this first rebuild
    // supplies both.
    rebuild();
    placeView();
}

BandAnimal::~BandAnimal() {
    // The view reads the rules' controller: it goes first.
    delete _view.data();
    _rules->dispose();
}

AnimalView* BandAnimal::view() const noexcept { return _view.data(); }

void BandAnimal::setConfig(QString kindId, QColor color) {
    _kindId = std::move(kindId);
    _color = color;
    rebuild();
}

void BandAnimal::rebuild() {
    Player* player = _services.player;
    const bool running = player->isPlaying();
    // Comes before the view check, so the rules keep following the player and kind even when there
    // is no view.
    _rules->update(!AnimationGate::instance().reducedMotion(), _kindId, player, running);
    if (!_view) return;
    AnimalViewOptions o;
    o.kindId = _kindId;
    o.running = running;
    o.color = _color;
    o.spectrum = SpectrumStream::of(player, &Player::fft);
    o.controller = &_rules->controller();
    _view->setOptions(std::move(o));
}

void BandAnimal::placeView() {
    if (!_view) return;
    // The box must be in the coordinates of the view's parent. For a widget of 200 by 60 at (40,
    // 10), a child view gets (0, 0, 200, 60) and a sibling gets (40, 10, 200, 60).
    const QRectF box = _view->parentWidget() == this ? QRectF(rect()) : QRectF(geometry());
    _view->placeBox(box);
}

QString BandAnimal::menuHeader() { return dt(QStringLiteral("走る動物"), QStringLiteral("Animal")); }

QString BandAnimal::tooltipText() {
    return dt(QStringLiteral("押すと跳ぶ・右クリックで動物を選ぶ"),
              QStringLiteral("Click to jump · right-click to choose"));
}

QList<DeskMenuItem> BandAnimal::menuItems() {
    AppSettings* settings = _services.settings;
    const bool random = settings->animal() == animalRandom;
    // The id is resolved through the kind table, so an alias still ticks the right entry. In
    // random mode only the random entry is ticked, not the kind now showing.
    const QString& current = animalKindOf(_kindId).id;
    // Each action keeps the settings pointer and its own copy of the value and does not touch this
    // widget, so it does not depend on the widget still being there.
    auto choose = [settings](QString value) {
        return [settings, value = std::move(value)] { settings->setAnimal(value); };
    };
    QList<DeskMenuItem> items;
    items << DeskMenuItem::entry(dt(QStringLiteral("なし"), QStringLiteral("None")),
                                 choose(animalNone));
    items << DeskMenuItem::entry(
        dt(QStringLiteral("ランダム（曲ごと）"), QStringLiteral("Random (per song)")),
        choose(animalRandom), random ? DeskIcons::check() : QString());
    for (const AnimalKind& kind : animalKinds())
        items << DeskMenuItem::entry(dtKey(kind.name), choose(kind.id),
                                     !random && kind.id == current ? DeskIcons::check() : QString());
    items << DeskMenuItem::sep();
    // The navigator is found when the menu is built but used only on a click; the guarded pointer
    // turns the entry into a no-op if it has gone by then.
    QPointer<DeskNav> nav = &DeskNavScope::read(this);
    items << DeskMenuItem::entry(dt(QStringLiteral("デザインを変更…"), QStringLiteral("Change design…")),
                                 [nav] {
                                     if (nav) nav->go(DeskPlace(DeskSection::design));
                                 });
    return items;
}

DeskMenu* BandAnimal::showMenu(QPoint globalPos) {
    QWidget* win = window();
    return showDeskMenu(this, QPointF(win->mapFromGlobal(globalPos)), menuItems(), menuHeader());
}

// The spot is stored in the widget, not in the callback, so the tooltip opens at the latest
// pointer position. The callback checks that the widget still exists and is still hovered, since
// both can change during the delay.
void BandAnimal::restartTooltip(QPoint globalPos) {
    _pointer = globalPos;
    QPointer<BandAnimal> self(this);
    _tooltipTimer.start(tooltipDelayMs, [self] {
        if (self && self->_hovered)
            QToolTip::showText(self->_pointer, tooltipText(), self.data());
    });
}

void BandAnimal::enterEvent(QEnterEvent* event) {
    _hovered = true;
    _rules->hover(true);
    restartTooltip(event->globalPosition().toPoint());
    QWidget::enterEvent(event);
}

void BandAnimal::leaveEvent(QEvent* event) {
    _hovered = false;
    _rules->hover(false);
    _tooltipTimer.stop();
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void BandAnimal::mouseMoveEvent(QMouseEvent* event) {
    // While no tooltip is up, each move starts the delay again, so it appears once the pointer
    // rests; a visible one is left alone.
    if (!QToolTip::isVisible()) restartTooltip(event->globalPosition().toPoint());
    event->accept();
}

void BandAnimal::mousePressEvent(QMouseEvent* event) {
    _tooltipTimer.stop();
    QToolTip::hideText();
    // Accepting the press keeps it from passing to the parent and makes this widget the one that
    // receives the release.
    event->accept();
}

void BandAnimal::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the widget cancels the click, for both buttons.
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton)
        _rules->click();
    else if (event->button() == Qt::RightButton)
        showMenu(event->globalPosition().toPoint());
}

// A sibling view does not move along with this widget, so a move needs the same placing as a
// resize.
void BandAnimal::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeView();
}

void BandAnimal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeView();
}

void BandAnimal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_view) {
        _view->show();
        // A sibling view is put back directly below this widget each time it is shown, so the
        // widget stays on top for the mouse.
        if (_view->parentWidget() != this) _view->stackUnder(this);
    }
}

void BandAnimal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // isHidden() is true only when this widget itself was hidden. When an ancestor is hidden, the
    // view disappears with it and needs no hiding of its own.
    if (_view && isHidden()) _view->hide();
}

bool BandAnimal::event(QEvent* event) {
    // The tooltip keeps its own delay.
    if (event->type() == QEvent::ToolTip) return true;
    return QWidget::event(event);
}

}  // namespace orlun
