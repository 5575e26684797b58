/*
 * Turns a progress value, or its absence, into a walking animal. The free functions work out
 * sizes, position, sprite frame and prints from plain numbers; the widget feeds them its state.
 * Each clock tick updates _elapsedMs and _shown and asks for a repaint, and paintEvent only reads
 * them. A non-zero _sub means that the ticker runs.
 */
#include "shell/walk_progress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "settings/app_settings.h"
#include "ui/animal_view/animal_painter.h"
#include "ui/animals/animal_kind.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"

namespace orlun {

QString walkAnimalOf(const AppSettings* settings) {
    if (!settings || settings->animal().isEmpty()) return animalKindOf(QStringLiteral("cat")).id;
    // "random" names no kind itself, so it has to be caught before the lookup. While no pick has
    // been made the cat stands in.
    if (settings->animal() == animalRandom) {
        return animalKindOf(settings->shownAnimal().value_or(QStringLiteral("cat"))).id;
    }
    return animalKindOf(settings->animal()).id;
}

// The frame count is also the divisor that spreads the gallop cycle over the sprite, and the
// aspect sets both the image width and the walker's box. Changing either alters the drawn frames
// and the layout together.
WalkSprite walkSpriteOf(const QString& animal) {
    if (animal == QLatin1String("hamster")) return {11, 1.9};
    if (animal == QLatin1String("cat")) return {12, 2.054};
    // The dog's sprite is the shiba's, the kind a stored "dog" reads as.
    if (animal == QLatin1String("dog") || animal == QLatin1String("shiba")) return {12, 1.794};
    return {12, 1.9};
}

QString walkFramePath(const QString& kindId, int frame) {
    return QStringLiteral("assets/animals/") + kindId + QStringLiteral("/run_") +
           QString::number(frame) + QStringLiteral(".png");
}

QImage walkRunFrame(const QString& kindId, int frame, int height) {
    const WalkSprite sprite = walkSpriteOf(kindId);
    if (frame < 0 || frame >= sprite.frames || height <= 0) return {};
    static QHash<QString, QImage> cache;
    // The height belongs to the key because one frame can be asked for in several sizes, e.g.
    // "assets/animals/cat/run_3.png@96".
    const QString key = walkFramePath(kindId, frame) + QLatin1Char('@') + QString::number(height);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return it.value();

    const AnimalKind& kind = animalKindOf(kindId);
    const RigShape& shape = rigTable().shape(kind.shape);
    const RigClip& clip = rigTable().clip(kind.gallopClip);
    // Frame n stands at the share n / frames of the cycle: frame 3 of 12 is at 0.25, and the last
    // is at 11/12, so the end of the cycle is not drawn as a frame of its own.
    const auto partsAt = [&](int n) { return pose(clip, shape, double(n) / sprite.frames); };

    // The room the whole cycle takes in a box 100 px high, so that every frame of the kind
    // shares one scale and one ground line and nothing is cut at the frame's edges.
    static QHash<QString, QRectF> reach;
    const QSizeF reference(100 * sprite.aspect, 100);
    if (!reach.contains(kindId)) {
        QRectF all;
        for (int n = 0; n < sprite.frames; ++n) {
            if (const auto r = AnimalPainter::bodyRect(reference, partsAt(n), kind)) all = all.united(*r);
        }
        reach.insert(kindId, all);
    }
    const QRectF all = reach.value(kindId);
    // The width follows from the aspect: a cat 96 px high gives 2.054 × 96 = 197.18, so 197 px.
    const QSize size(int(std::round(sprite.aspect * height)), height);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With no body rectangle at all the result is a blank image, not a null one, and the divisions
    // below by the width and height are avoided.
    if (all.isEmpty()) return image;
    // The smaller ratio makes the cycle fit both ways, and the 2 px taken off leave one pixel free
    // at each edge.
    const double k = std::min((size.width() - 2) / all.width(), (size.height() - 2) / all.height());
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Painting at reference * k scales the reach by k, so this shift puts its centre at half
        // the width and its lowest point one pixel above the bottom edge, the same for each frame
        // of the kind.
        p.translate(size.width() / 2.0 - all.center().x() * k, size.height() - 1 - all.bottom() * k);
        AnimalPainter::paintParts(p, reference * k, partsAt(frame), kind, Qt::white, 0, 0, 0);
    }
    if (cache.size() > 256) cache.clear();
    cache.insert(key, image);
    return image;
}

// For a cat in a bar 200 × 20 the sprite is 15.6 high and about 32 wide, travel is about 168, step
// 11, unit 1.4, baseline 18.8, and the rows lie at 14.8 and 17.2. The lower limits keep prints
// apart and visible in very low bars, and travel positive in narrow ones.
WalkLayout walkLayout(double width, double height, const QString& animal) {
    WalkLayout l;
    l.spriteHeight = 0.78 * height;
    l.spriteWidth = walkSpriteOf(animal).aspect * l.spriteHeight;
    l.travel = std::max(1.0, width - l.spriteWidth);
    l.step = std::max(7.0, 0.55 * height);
    l.unit = std::max(1.4, 0.07 * height);
    l.baseline = height - 0.06 * height;
    l.rowEven = l.baseline - 0.2 * height;
    l.rowOdd = l.baseline - 0.08 * height;
    return l;
}

// Without progress the position is a sawtooth: 7.5 s gives 0.5. With progress the time is not used
// and the easing counts calls: from 0.2 toward 0.7 the next values are 0.26 and 0.3128.
double walkPosition(std::optional<double> progress, double shown, double seconds) {
    if (!progress) return std::fmod(std::max(0.0, seconds), 5.0) / 5.0;
    const double target = std::clamp(*progress, 0.0, 1.0);
    if (target >= shown) return shown + (target - shown) * 0.12;
    return target;
}

int walkFrame(double seconds, int frames) {
    // Guards the remainder below against a division by zero.
    if (frames < 1) return 0;
    return int(std::floor(std::max(0.0, seconds) * 12.0)) % frames;
}

// One full swing takes a third of a second, which is four sprite frames.
double walkBob(double seconds) { return std::sin(seconds * 12.0 * std::numbers::pi / 2.0); }

// The baseline, step and row formulas repeat those of walkLayout and must change with them, or the
// prints leave their rows. At height 20 a trail ending at 30 has prints at 5.5, 16.5 and 27.5.
QList<WalkPrint> walkPrints(double trailEnd, double width, double height) {
    QList<WalkPrint> out;
    const double y0 = height - 0.06 * height;
    const double step = std::max(7.0, 0.55 * height);
    const double span = std::max(1.0, width);
    int i = 0;
    for (double x = step / 2; x < trailEnd; x += step, ++i) {
        // The distance behind the walker, as a share of the width, fades a print from 0.55 down to
        // 0.1375 at one full width.
        const double d = std::clamp((trailEnd - x) / span, 0.0, 1.0);
        const double y = i % 2 == 0 ? y0 - 0.2 * height : y0 - 0.08 * height;
        out.push_back({QPointF(x, y), 0.55 * (1.0 - 0.75 * d)});
    }
    return out;
}

// One source is shared by all bars. Replacing it affects only frames that a bar has not yet kept
// in _loaded.
WalkProgress::FrameSource& WalkProgress::frameSource() {
    static FrameSource source = [](const QString& kindId, int frame) { return walkRunFrame(kindId, frame); };
    return source;
}

WalkProgress::WalkProgress(double width, double height, std::optional<double> progress, QWidget* parent)
    : WalkBar(parent), _width(width), _height(height), _progress(progress) {
    setObjectName(QStringLiteral("walkProgress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] {
        // A hidden bar ignores the change, since showEvent asks the gate again.
        if (!isVisible()) return;
        if (AnimationGate::instance().allowed()) startTicker();
        else stopTicker();
        update();
    });
}

// The subscription's callback holds a plain this, so it has to end before the widget does.
WalkProgress::~WalkProgress() { stopTicker(); }

void WalkProgress::setBarSize(double width, double height) {
    if (width == _width && height == _height) return;
    _width = width;
    _height = height;
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    update();
}

void WalkProgress::setProgress(std::optional<double> progress) {
    _progress = progress;
    // Without frames to ease over, the bar shows where the walk ends.
    if (!_sub && progress) _shown = std::clamp(*progress, 0.0, 1.0);
    update();
}

int WalkProgress::frame() const {
    return walkFrame(double(_elapsedMs) / 1000.0, walkSpriteOf(animal()).frames);
}

QString WalkProgress::animal() const {
    auto* scope = findScope<AppScope>(this);
    return walkAnimalOf(scope && scope->services() ? scope->services()->settings : nullptr);
}

QColor WalkProgress::color() const {
    auto* scope = findScope<AppScope>(this);
    AppSettings* settings = scope && scope->services() ? scope->services()->settings : nullptr;
    if (settings) {
        if (const std::optional<QColor> glow = settings->glowColor()) return *glow;
    }
    return OrPalette::of(this).accent;
}

void WalkProgress::showEvent(QShowEvent*) {
    if (AnimationGate::instance().allowed()) startTicker();
}

void WalkProgress::hideEvent(QHideEvent*) { stopTicker(); }

void WalkProgress::startTicker() {
    if (_sub) return;
    _frames = &FrameClock::shared();
    _sub = _frames->subscribe(this, [this](qint64 now) { onTick(now); });
}

void WalkProgress::stopTicker() {
    if (_frames && _sub) _frames->unsubscribe(_sub);
    _sub = 0;
    _frames = nullptr;
}

void WalkProgress::onTick(qint64 nowMs) {
    // The first tick fixes the start, so the elapsed time counts from 0 whatever the clock reads.
    if (!_startMs) _startMs = nowMs - _elapsedMs;
    _elapsedMs = nowMs - *_startMs;
    _shown = walkPosition(_progress, _shown, double(_elapsedMs) / 1000.0);
    update();
}

QImage WalkProgress::frameImage(const QString& kindId, int frame) {
    const QString key = walkFramePath(kindId, frame);
    auto it = _loaded.find(key);
    // A null image is kept as well, so a frame that failed is not asked for again on each repaint.
    if (it == _loaded.end()) it = _loaded.insert(key, frameSource() ? frameSource()(kindId, frame) : QImage());
    return it.value();
}

void WalkProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString kind = animal();
    const QColor ink = color();
    const WalkLayout l = walkLayout(_width, _height, kind);
    const double t = double(_elapsedMs) / 1000.0;
    const double f = _shown;

    // Baseline and paw prints.
    p.setPen(QPen(OrPalette::of(this).border, 1));
    p.drawLine(QPointF(0, l.baseline), QPointF(_width, l.baseline));
    p.setPen(Qt::NoPen);
    const double u = l.unit;
    // The trail ends a quarter of the sprite's width in from its left edge, so that the newest
    // prints come out from under the animal.
    for (const WalkPrint& print : walkPrints(0.25 * l.spriteWidth + f * l.travel, _width, _height)) {
        QColor c = ink;
        c.setAlphaF(float(print.alpha));
        p.setBrush(c);
        p.drawEllipse(print.at, 1.1 * u, 0.9 * u);
        for (double dy : {-1.05, 0.0, 1.05}) p.drawEllipse(print.at + QPointF(1.5 * u, dy * u), 0.55 * u, 0.55 * u);
    }

    // The sprite as a silhouette in the colour; a frame that cannot be loaded leaves the
    // sprite box empty.
    const QImage image = frameImage(kind, walkFrame(t, walkSpriteOf(kind).frames));
    if (image.isNull()) return;
    // The lower edge swings by 2 % of the height around 0.92 of it: in a bar 20 high between 18.0
    // and 18.8, where it just meets the baseline.
    const QRectF box(f * l.travel, _height - l.spriteHeight + walkBob(t) * 0.02 * _height - 0.08 * _height,
                     l.spriteWidth, l.spriteHeight);
    QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.bottom() - size.height(), size.width(), size.height());
    // The tint is made in an image of its own because SourceIn keeps the ink only where the target
    // already has alpha. Used directly on the widget, it would act on the baseline and prints too.
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tp(&tinted);
        tp.drawImage(0, 0, image);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), ink);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, tinted);
}

}  // namespace orlun
