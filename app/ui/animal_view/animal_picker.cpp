/*
 * Builds a choice control from two parts: a stage whose animal is a live child widget, and cards
 * that are painted and hit-tested here without being widgets. The option list fixes the order, and
 * an index into it names a card for layout, painting, press and selection. A tap goes out through
 * the callback and leaves the choice alone; the new state arrives with setConfig, which compares
 * the selection and lets showContent swap the preview. Both transitions share one frame
 * subscription and the time in _now: startAnimation opens it, onTick advances it, and finishFade
 * closes it in the end state.
 */
#include "ui/animal_view/animal_picker.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <utility>
#include <cmath>

#include "settings/l10n.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animals/animal_kind.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

const QString kRandom = QStringLiteral("random");
constexpr double kStageRadius = 14;
constexpr double kCardRadius = 10;
constexpr double kBandHeight = 64;
constexpr double kBandLift = 17.6;
constexpr int kOptionCount = 2 + 8;  // none, random and the eight kinds

// Replaces the alpha of c instead of scaling it, so an alpha already in the colour is lost:
// 0x80FFFFFF with 0.25 comes out at 0.25, not at half of that.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    QColor out;
    out.setRgbF(float(m(a.redF(), b.redF())), float(m(a.greenF(), b.greenF())),
                float(m(a.blueF(), b.blueF())), float(m(a.alphaF(), b.alphaF())));
    return out;
}

// Full opacity removes the effect instead of setting it to 1, since a widget with an effect is
// rendered through an extra buffer; Qt deletes the effect on removal. A null widget is accepted,
// so callers can pass an empty QPointer.
void setOpacity(QWidget* w, double opacity) {
    if (!w) return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (opacity >= 1) {
        if (effect) w->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// A circle crossed by a diagonal bar, `size` px across, centred on `centre`.
void paintBlocked(QPainter& p, QPointF centre, double size, const QColor& color) {
    // The pen straddles the circle, so half a stroke comes off the radius to keep the symbol
    // within size: 30 px gives a stroke of 3 and a radius of 13.5.
    const double stroke = size * 0.1;
    const double r = (size - stroke) / 2;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    const double d = r * std::sqrt(0.5);
    p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
}

}  // namespace

// showContent needs the stage and the shuffle label, so both exist before it runs. It starts a
// fade for the first animal too; finishFade then ends it at once, so a new picker opens with its
// content fully shown.
AnimalPicker::AnimalPicker(AnimalPickerConfig config, QWidget* parent)
    : QWidget(parent), _c(std::move(config)), _frames(FrameClock::shared()), _ripple(this) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    _stage = new QWidget(this);
    _stage->setAttribute(Qt::WA_TransparentForMouseEvents);
    _stage->setCursor(Qt::ArrowCursor);
    _shuffle = new QLabel(_stage);
    const double dpr = devicePixelRatioF();
    QPixmap shuffle = QPixmap::fromImage(
        renderIcon(DeskIcons::shuffle(), int(std::ceil(18 * dpr)), argb(0xB3FFFFFF)));
    shuffle.setDevicePixelRatio(dpr);
    _shuffle->setPixmap(shuffle);
    _shuffle->setGeometry(10, 8, 18, 18);
    _previousSelected = selectedIndex();
    showContent();
    finishFade();
    placeStage();
}

// The frame callback holds this, so a subscription must not outlive the picker.
AnimalPicker::~AnimalPicker() {
    if (_fadeSub) _frames.unsubscribe(_fadeSub);
}

QList<AnimalPicker::Option> AnimalPicker::options() {
    QList<Option> out;
    out.append({QString(), dt(QStringLiteral("なし"), QStringLiteral("None"))});
    out.append({kRandom, dt(QStringLiteral("ランダム"), QStringLiteral("Random"))});
    for (const AnimalKind& kind : animalKinds()) out.append({kind.id, dtKey(kind.name)});
    return out;
}

QString AnimalPicker::norm(const QString& id) {
    if (id.isEmpty() || id == kRandom) return id;
    return animalKindOf(id).id;
}

int AnimalPicker::columnsFor(double width) noexcept {
    if (width >= 520) return 5;
    return kOptionCount >= 10 ? 4 : 3;
}

// The gaps lie between columns, one fewer than the columns: 420 px gives 4 cards of (420 - 24) / 4
// = 99 px, 520 px gives 5 of 97.6 px.
double AnimalPicker::cardWidthFor(double width) noexcept {
    const int columns = columnsFor(width);
    return (width - gap * (columns - 1)) / columns;
}

std::optional<QString> AnimalPicker::previewAnimal(const QString& shown,
                                                   const std::optional<QString>& shownAnimal) {
    if (shown.isEmpty()) return std::nullopt;
    if (shown == kRandom) return shownAnimal.value_or(QStringLiteral("cat"));
    return shown;
}

int AnimalPicker::selectedIndex() const {
    const QString s = shown();
    const QList<Option> all = options();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == s) return i;
    return 0;
}

void AnimalPicker::tap(const QString& id) {
    if (_c.onChanged) _c.onChanged(id);
}

void AnimalPicker::setConfig(AnimalPickerConfig config) {
    // Taken before the move, as selectedIndex reads _c.
    const int before = selectedIndex();
    _c = std::move(config);
    const int after = selectedIndex();
    if (after != before) {
        _previousSelected = before;
        _outlineStart = _now;
        startAnimation();
    }
    if (_view) _view->setColor(_c.animalColor);
    showContent();
    update();
}

void AnimalPicker::showContent() {
    const QString s = shown();
    const std::optional<QString> animal = previewAnimal(s, _c.shownAnimal);
    // The key joins choice and animal, so random showing a cat (random/cat) differs from the cat
    // card (cat/cat), and a new pick under random also swaps the preview.
    const QString key = animal ? s + QLatin1Char('/') + *animal : QString();
    _shuffle->setVisible(s == kRandom);
    _shuffle->raise();
    const QString accessible = options().value(selectedIndex()).label;
    setAccessibleName(accessible);
    if (key == _key && (_view || !animal)) return;
    // The old content leaves; a content still leaving from before goes at once.
    if (_leaving) delete _leaving.data();
    _leaving = _view;
    // Read before _view and _key change: an empty key without a view means the blocked symbol was
    // showing.
    _blockedLeaving = _key.isEmpty() && !_view;
    _view = nullptr;
    _key = key;
    if (animal) {
        AnimalViewOptions o;
        o.kindId = *animal;
        o.running = true;
        o.color = _c.animalColor;
        o.demo = true;
        _view = new AnimalView(std::move(o), _stage);
        _view->setAttribute(Qt::WA_TransparentForMouseEvents);
        _view->setAccessibleName(QString());
        _view->show();
    }
    placeStage();
    _fadeStart = _now;
    startAnimation();
    // Applies the starting opacities now; otherwise the new animal could show at full strength
    // until the first frame arrives.
    onTick(_now);
}

void AnimalPicker::startAnimation() {
    if (!AnimationGate::instance().allowed()) {
        finishFade();
        return;
    }
    if (_fadeSub) return;
    _now = _frames.clock().elapsedMs();
    // Starts set from an old _now are moved to the present. If _now stood at 1000 and the clock is
    // at 9000, the fade would otherwise be over at its first frame.
    if (_fadeStart) _fadeStart = _now;
    if (_outlineStart) _outlineStart = _now;
    _fadeSub = _frames.subscribe(this, [this](qint64 now) { onTick(now); });
}

double AnimalPicker::fadeT() const {
    if (!_fadeStart) return 1;
    return std::clamp(double(_now - *_fadeStart) / fadeMs, 0.0, 1.0);
}

double AnimalPicker::outlineT() const {
    if (!_outlineStart) return 1;
    return std::clamp(double(_now - *_outlineStart) / outlineMs, 0.0, 1.0);
}

void AnimalPicker::onTick(qint64 nowMs) {
    if (_fadeSub) _now = nowMs;
    const double t = fadeT();
    setOpacity(_view, t);
    setOpacity(_leaving, 1 - t);
    if (t >= 1) {
        if (_leaving) delete _leaving.data();
        _blockedLeaving = false;
        _fadeStart.reset();
    }
    if (outlineT() >= 1) _outlineStart.reset();
    // The two transitions last 180 and 200 ms, so the subscription ends only when both starts are
    // gone.
    if (!_fadeStart && !_outlineStart) finishFade();
    update();
}

void AnimalPicker::finishFade() {
    if (_fadeSub) _frames.unsubscribe(_fadeSub);
    _fadeSub = 0;
    _fadeStart.reset();
    _outlineStart.reset();
    if (_leaving) delete _leaving.data();
    _blockedLeaving = false;
    setOpacity(_view, 1);
    update();
}

AnimalView* AnimalPicker::previewView() const noexcept { return _view.data(); }

bool AnimalPicker::shuffleShown() const noexcept {
    // isHidden tells the label's own state; isVisible would also be false while the picker itself
    // is not shown.
    return !_shuffle->isHidden();
}

QRectF AnimalPicker::previewRect() const {
    return QRectF(0, 0, std::min(double(width()), _c.previewMaxWidth), _c.previewHeight);
}

// Cards fill row by row below the stage and span the whole width, while the stage stops at
// previewMaxWidth. At 420 px with the default height, index 5 is row 1, column 1: x 107, y 160 + 8
// + 46 = 214.
QRectF AnimalPicker::cardRect(int index) const {
    const double w = width();
    const int columns = columnsFor(w);
    const double cw = cardWidthFor(w);
    const int row = index / columns, col = index % columns;
    return QRectF(col * (cw + gap), _c.previewHeight + gap + row * (cardHeight + rowGap), cw,
                  cardHeight);
}

int AnimalPicker::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Division rounded up: 10 options in 4 columns take 3 rows. With the default preview that
    // makes 160 + 8 + 120 + 12 = 300 px.
    const int rows = (int(options().size()) + columns - 1) / columns;
    return int(std::ceil(_c.previewHeight + gap + rows * cardHeight + (rows - 1) * rowGap));
}

QSize AnimalPicker::sizeHint() const {
    return QSize(int(_c.previewMaxWidth), heightForWidth(int(_c.previewMaxWidth)));
}

void AnimalPicker::placeStage() {
    const QRectF box = previewRect();
    _stage->setGeometry(box.toAlignedRect());
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(), box.size()), kStageRadius, kStageRadius);
    // The animal's widget is larger than its band, so the mask cuts it to the stage's rounded
    // corners.
    _stage->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    const QRectF band(0, box.height() - kBandLift - kBandHeight, box.width(), kBandHeight);
    for (AnimalView* v : {_view.data(), _leaving.data()})
        if (v) v->placeBox(band);
    // A view created after the label stacks above it, so the label is raised again.
    _shuffle->raise();
}

void AnimalPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStage();
}

int AnimalPicker::cardAt(QPointF point) const {
    const int n = int(options().size());
    for (int i = 0; i < n; ++i)
        if (cardRect(i).contains(point)) return i;
    return -1;
}

void AnimalPicker::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton ? cardAt(event->position()) : -1;
    if (_pressed >= 0) {
        _rippleCard = _pressed;
        _ripple.start(event->position());
    }
    event->accept();
}

void AnimalPicker::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the early returns and before tap, whose callback may hand in a new
    // configuration.
    const int pressed = std::exchange(_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    if (cardAt(event->position()) != pressed) return;
    const QList<Option> all = options();
    tap(all[pressed].id);
}

void AnimalPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stage: a dark box in both themes; the animal runs in the child stage above.
    const QRectF box = previewRect();
    p.setPen(QPen(argb(0x33FFFFFF), 1));
    p.setBrush(argb(0xFF0F1A2A));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kStageRadius, kStageRadius);
    double blocked = 0;
    // The symbol fades in while none is the content, fades out after an animal has replaced it,
    // and is not drawn otherwise.
    if (_key.isEmpty()) blocked = fadeT();
    else if (_blockedLeaving) blocked = 1 - fadeT();
    if (blocked > 0) paintBlocked(p, box.center(), 30, withAlpha(argb(0x80FFFFFF), 0.5 * blocked));

    const QList<Option> all = options();
    const int selected = selectedIndex();
    const double ot = outlineT();
    QFont font = _c.labelStyle.font();
    for (int i = 0; i < all.size(); ++i) {
        const QRectF r = cardRect(i);
        const bool on = i == selected;
        // Outline: selected 2 px of the selection colour, else 1 px of the faint text colour;
        // the change of selection moves between the two.
        const QColor onLine = _c.selectedColor, offLine = withAlpha(_c.textColor, 0.22);
        double k = on ? 1 : 0;  // how selected the outline looks
        // During the change the new card's outline grows from 1 to 2 px while the old one shrinks:
        // at ot 0.25 they are 1.25 and 1.75 px wide.
        if (on && _outlineStart) k = ot;
        if (i == _previousSelected && !on && _outlineStart) k = 1 - ot;
        const double lineWidth = 1 + k;
        const QRectF shape = r.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? withAlpha(_c.selectedColor, 0.16) : withAlpha(_c.textColor, 0.05));
        p.drawRoundedRect(r, kCardRadius, kCardRadius);
        if (_ripple.active() && _rippleCard == i) {
            QPainterPath clip;
            clip.addRoundedRect(r, kCardRadius, kCardRadius);
            _ripple.paint(p, clip, withAlpha(_c.textColor, 0.12));
        }
        p.setPen(QPen(mix(offLine, onLine, k), lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(shape, kCardRadius, kCardRadius);
        // The label on one line, shrunk to fit the card less 8 px at each side.
        font.setWeight(QFont::Weight(on ? 700 : 500));
        QFont fitted = font;
        const QRectF text = r.adjusted(8, 0, -8, 0);
        // Measured after the weight is set, since the weight changes the width. On a 99 px card 83
        // px remain, so a label of 100 px at 12 pt is drawn at 9.96 pt. The size does not go below
        // 1 pt.
        const double natural = QFontMetricsF(font).horizontalAdvance(all[i].label);
        if (natural > text.width() && natural > 0)
            fitted.setPointSizeF(std::max(1.0, font.pointSizeF() * text.width() / natural));
        p.setFont(fitted);
        p.setPen(_c.textColor);
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, all[i].label);
    }
}

}  // namespace orlun
