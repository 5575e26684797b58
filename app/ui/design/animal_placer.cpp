/*
 * Draws a still animal on a record's rim and turns pointer positions into the angle at which it
 * stands. The angle lives in the settings, not here: the mouse handlers write it, a change
 * signalled by the settings runs refresh(), and paintAnimal() reads it back. Three children share
 * the work: the record, a hidden view that holds the animal's kind, colour and motion, and a layer
 * whose paint events the event filter takes over.
 */
#include "ui/design/animal_placer.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "core/dual_text.h"
#include "core/observable.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/animal_view/animal_painter.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animals/animal_kind.h"
#include "ui/turntables/record_disc.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

constexpr double kFeetRadius = 90.5 / 188;
constexpr double kBoxWidth = 60.0 / 188;
constexpr double kBoxHeight = 30.0 / 188;

// Copies the track out of the reference; no player or no current track gives nullopt.
std::optional<Track> currentTrack(const Player* player) {
    const TrackRef t = player ? player->current() : nullptr;
    return t ? std::optional<Track>(*t) : std::nullopt;
}

}  // namespace

AnimalPlacer::AnimalPlacer(AppSettings* settings, Player* player, MediaLibrary* library,
                           double size, QWidget* parent)
    : QWidget(parent), _settings(settings), _player(player), _size(size) {
    if (!settings || !player) throw std::invalid_argument("AnimalPlacer needs settings and player");
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    setToolTip(dt(QStringLiteral("動物をドラッグして位置を変える"),
                  QStringLiteral("Drag the animal along the edge")));
    _disc = new RecordDisc(library, currentTrack(player), size, this);
    _disc->setGeometry(0, 0, width(), height());
    // Lets the mouse through to this widget, which handles the drag; the layer above does the
    // same.
    _disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    AnimalViewOptions o;
    o.kindId = shownKind();
    o.color = animalColor();
    o.still = true;
    _view = new AnimalView(std::move(o), this);
    _view->hide();
    _view->placeBox(QRectF(QPointF(0, 0), animalBox(size)));
    // The animal is drawn on a layer above the record (this widget paints below its
    // children).
    _layer = new QWidget(this);
    _layer->setGeometry(0, 0, width(), height());
    _layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layer is a plain QWidget, so its painting is done from eventFilter().
    _layer->installEventFilter(this);
    connect(settings, &Observable::changed, this, &AnimalPlacer::refresh);
    connect(player, &Observable::changed, this,
            [this] { _disc->setTrack(currentTrack(_player)); });
}

AnimalPlacer::~AnimalPlacer() = default;

std::optional<double> AnimalPlacer::angleAt(QPointF point, double size) noexcept {
    const QPointF d = point - QPointF(size / 2, size / 2);
    if (std::hypot(d.x(), d.y()) < deadZone) return std::nullopt;
    // With size 100, the point (10, 50) is 40 px left of the centre: atan2(40, 0) is a quarter
    // turn. feetAt() is the inverse and puts that angle on the left again. Results lie between -pi
    // and pi.
    return std::atan2(-d.x(), d.y());
}

QPointF AnimalPlacer::feetAt(double angle, double size) noexcept {
    const QPointF c(size / 2, size / 2);
    return c + QPointF(-std::sin(angle), std::cos(angle)) * (kFeetRadius * size);
}

QSizeF AnimalPlacer::animalBox(double size) noexcept {
    return QSizeF(kBoxWidth * size, kBoxHeight * size);
}

QString AnimalPlacer::shownKind() const {
    return animalKindOf(_settings->animal()).id;  // "random" is no kind: the cat
}

QColor AnimalPlacer::animalColor() const {
    return _settings->glowColor().value_or(argb(0xFF7FD6FF));
}

void AnimalPlacer::refresh() {
    const QString kind = shownKind();
    const QColor color = animalColor();
    // Full options are set again only for another kind; a new colour alone goes through
    // setColor(). The angle is not compared, so the layer is repainted on every call.
    if (_view->options().kindId != kind) {
        AnimalViewOptions o = _view->options();
        o.kindId = kind;
        _view->setOptions(std::move(o));
    }
    if (_view->options().color != color) _view->setColor(color);
    _layer->update();
}

bool AnimalPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _layer || event->type() != QEvent::Paint) return QWidget::eventFilter(watched, event);
    paintAnimal();
    // Ends the paint event here, so the layer's own handler does not run.
    return true;
}

void AnimalPlacer::paintAnimal() {
    QPainter p(_layer);
    p.setRenderHint(QPainter::Antialiasing);
    const double a = _settings->animalAngle();
    const QSizeF box = animalBox(_size);
    // Feet on the rim, turned so that the head points to the centre.
    p.translate(feetAt(a, _size));
    // The painter takes degrees. After the turn the origin is still at the feet, so the next shift
    // puts the middle of the box's bottom edge there. At a quarter turn the feet are on the left
    // and the head points right, to the centre.
    p.rotate(a * 180 / std::numbers::pi);
    p.translate(-box.width() / 2, -box.height());
    AnimalPainter(&_view->motion(), _view->options().color, true).paint(p, box);
}

void AnimalPlacer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _press = event->position();
    _dragging = false;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void AnimalPlacer::mouseMoveEvent(QMouseEvent* event) {
    if (!_press) return;
    const QPointF at = event->position();
    if (!_dragging) {
        const QPointF moved = at - *_press;
        if (std::hypot(moved.x(), moved.y()) < dragStartPx) return;
        _dragging = true;
        // Applies the press point's angle first, so a drag whose current point is in the dead zone
        // still starts from where it was pressed.
        if (auto a = angleAt(*_press, _size)) _settings->setAnimalAngle(*a, false);
    }
    if (auto a = angleAt(at, _size)) _settings->setAnimalAngle(*a, false);
}

void AnimalPlacer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_press) return;
    _press.reset();
    setCursor(Qt::OpenHandCursor);
    if (std::exchange(_dragging, false)) {
        // Writes the angle the drag left behind once more, now to be stored. The release point is
        // not used, so letting go in the dead zone keeps the last angle.
        _settings->setAnimalAngle(_settings->animalAngle(), true);
        return;
    }
    if (auto a = angleAt(event->position(), _size)) _settings->setAnimalAngle(*a, true);
}

}  // namespace orlun
