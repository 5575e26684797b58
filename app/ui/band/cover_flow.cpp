/*
 * Turns each change of the player into a row of placed covers and paints it. A change runs
 * follow(), which may start a glide, and then relayout(), which works out the slots for the
 * present position and matches the picture loaders to them; clock ticks repeat relayout() until
 * the glide ends. Painting, hit testing and tooltips read the slots of the last relayout(), so the
 * mouse meets what was last laid out.
 */
#include "ui/band/cover_flow.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <cmath>

#include "core/async.h"
#include "playback/player.h"
#include "ui/nowplaying/artwork.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/artwork_painter.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

// A QPointer clears itself when its widget is destroyed, so the slot does not dangle.
QPointer<CoverFlow>& sourceSlot() {
    static QPointer<CoverFlow> slot;
    return slot;
}

// The index is part of the key because a song may stand in the queue twice: song 7 at 2 and 5
// gives "cf7#2" and "cf7#5", two loaders.
QString keyOf(const Track& track, int index) {
    return QStringLiteral("cf%1#%2").arg(track.id).arg(index);
}

}  // namespace

CoverFlow::CoverFlow(Player& player, MediaLibrary* library, double cover, bool source,
                     QWidget* parent)
    : QWidget(parent),
      _player(player),
      _library(library),
      _cover(cover),
      _source(source),
      _frames(FrameClock::shared()) {
    setMouseTracking(true);
    // follow() goes first since relayout() reads the position it sets.
    connect(&player, &Observable::changed, this, [this] {
        follow();
        relayout();
    });
    follow();
    relayout();
    offerSource();
}

CoverFlow::~CoverFlow() { stopTick(); }

void CoverFlow::offerSource() {
    if (_source) sourceSlot() = this;
}

void CoverFlow::setCoverSize(double cover) {
    if (cover == _cover) return;
    _cover = cover;
    // follow() does nothing while the cover is at or below minCover, so the index has to be taken
    // up once the size grows.
    follow();
    relayout();
    offerSource();
}

double CoverFlow::position() const noexcept { return _glide.pos(_t); }

void CoverFlow::follow() {
    if (_cover <= CoverFlowLayout::minCover) return;
    // Passing _t lets a new glide set out from where the row stands now, even in the middle of an
    // earlier one. The first call settles on the index and starts no glide.
    if (!_glide.follow(_player.index(), _t)) return;
    if (!AnimationGate::instance().allowed()) {
        // At 1 position() is already the new index, so the relayout() that the callers run next
        // shows it at once.
        _t = 1;
        stopTick();
        return;
    }
    _t = 0;
    _glideStart.reset();
    // A glide still running keeps its subscription; clearing the start time is enough to begin
    // again.
    if (_tick == 0) _tick = _frames.subscribe(this, [this](qint64 nowMs) { onTick(nowMs); });
}

void CoverFlow::onTick(qint64 nowMs) {
    // The start is set one frame back so that the first tick already moves the row.
    if (!_glideStart) _glideStart = nowMs - FrameClock::frameMs;
    _t = std::clamp(double(nowMs - *_glideStart) / CoverGlide::durationMs, 0.0, 1.0);
    if (!AnimationGate::instance().allowed()) _t = 1;
    // Stopping before relayout() makes gliding() false by the time of the repaint, so the last
    // frame goes through the picture kept at rest.
    if (_t >= 1) stopTick();
    relayout();
}

void CoverFlow::stopTick() {
    if (_tick == 0) return;
    _frames.unsubscribe(_tick);
    _tick = 0;
}

void CoverFlow::relayout() {
    const QList<TrackRef>& queue = _player.queue();
    _slots = CoverFlowLayout::place(width(), height(), _cover, position(), int(queue.size()),
                                    _player.index());
    // Keep a loader per shown cover, keyed so a cover keeps its picture while it glides.
    QHash<QString, ArtworkLoader*> keep;
    const int decode = Artwork::decodeSizeFor(_cover, devicePixelRatioF());
    for (const CoverSlot& s : _slots) {
        const TrackRef& song = queue[s.index];
        if (!song) continue;
        const QString key = keyOf(*song, s.index);
        // take() empties _loaders of what is still laid out, so what is left after the loop
        // belongs to covers that have gone. Hidden slots get a loader too, which lets a picture
        // load before its cover fades in.
        ArtworkLoader* loader = _loaders.take(key);
        if (!loader) {
            loader = new ArtworkLoader(_library, this);
            connect(loader, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
        }
        loader->setTrack(song->id, decode);
        keep.insert(key, loader);
    }
    for (ArtworkLoader* gone : std::as_const(_loaders)) gone->deleteLater();
    _loaders = std::move(keep);
    update();
}

ArtworkLoader* CoverFlow::loaderFor(int index) {
    const QList<TrackRef>& queue = _player.queue();
    if (index < 0 || index >= queue.size() || !queue[index]) return nullptr;
    return _loaders.value(keyOf(*queue[index], index));
}

// The square comes from the view's size, not from the gliding slots: a 500 x 220 view with a 200
// cover puts its top left at (150, 10). The image stays empty when the current entry has no
// loader.
std::optional<CoverCenter> CoverFlow::center() const {
    if (!isVisible() || _cover <= CoverFlowLayout::minCover || !window()) return std::nullopt;
    const QPointF local((width() - _cover) / 2, (height() - _cover) / 2);
    CoverCenter c;
    c.rect = QRectF(mapTo(window(), local), QSizeF(_cover, _cover));
    if (ArtworkLoader* loader = const_cast<CoverFlow*>(this)->loaderFor(_player.index())) {
        c.image = loader->image();
    }
    return c;
}

// Asks the flow stored last; if that one is hidden or destroyed the answer is none, with no return
// to an earlier flow.
std::optional<CoverCenter> CoverFlow::sourceCenter() {
    CoverFlow* flow = sourceSlot().data();
    return flow ? flow->center() : std::nullopt;
}

std::optional<int> CoverFlow::indexAt(QPointF point) const {
    // The slots are in paint order, so going backwards meets the topmost cover first.
    for (auto it = _slots.rbegin(); it != _slots.rend(); ++it) {
        const QPolygonF shape = CoverFlowLayout::transformOf(*it, _cover).map(
            QPolygonF(QRectF(0, 0, _cover, _cover)));
        if (!shape.containsPoint(point, Qt::OddEvenFill)) continue;
        if (it->hidden) continue;
        if (!it->clickable) return std::nullopt;  // the central cover takes the click
        return it->index;
    }
    return std::nullopt;
}

size_t CoverFlow::paintKey() const {
    // Everything the covers' pixels depend on: the slots, the pictures and the theme.
    size_t key = qHashMulti(0, _cover, OrPalette::of(this).isDark, _slots.size());
    for (const CoverSlot& s : _slots) {
        ArtworkLoader* loader = const_cast<CoverFlow*>(this)->loaderFor(s.index);
        const qint64 image = loader ? loader->image().cacheKey() : ArtworkLoader::placeholder().cacheKey();
        // The box is square, so its height is left out; the view's size reaches the cache
        // separately.
        key = qHashMulti(key, s.index, s.opacity, s.front, s.radius, s.shade, s.turn, s.box.x(), s.box.y(),
                         s.box.width(), image);
    }
    return key;
}

void CoverFlow::paintEvent(QPaintEvent*) {
    if (_cover <= CoverFlowLayout::minCover) return;
    QPainter p(this);
    // At rest the row looks the same from frame to frame: its picture is kept; while it
    // glides every frame differs.
    if (gliding()) {
        paintCovers(p);
    } else {
        _atRest.draw(p, QSizeF(size()), paintKey(), [this](QPainter& cp) { paintCovers(cp); });
    }
}

void CoverFlow::paintCovers(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = OrPalette::of(this).isDark;
    const BoxShadow shadow = dark ? BoxShadow{QColor::fromRgba(0x47FF8C50), {0, 18}, 44, 0}
                                  : BoxShadow{QColor::fromRgba(0x4D3C5096), {0, 18}, 40, 0};
    for (const CoverSlot& s : _slots) {
        if (s.opacity <= 0) continue;
        ArtworkLoader* loader = loaderFor(s.index);
        ArtworkPainter art{loader ? loader->image() : ArtworkLoader::placeholder(), s.radius,
                           s.front ? QList<BoxShadow>{shadow} : QList<BoxShadow>{}, true};
        p.save();
        p.setTransform(CoverFlowLayout::transformOf(s, _cover), true);
        p.setOpacity(s.opacity);
        art.paint(p, QSizeF(_cover, _cover));
        if (s.shade < 1) {
            // Multiplying red, green and blue by the shade is black laid over the opaque
            // cover at the remaining share.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0, 0, 0, float(1 - s.shade)));
            p.drawRoundedRect(QRectF(0, 0, _cover, _cover), s.radius, s.radius);
        }
        p.restore();
    }
}

void CoverFlow::resizeEvent(QResizeEvent*) {
    relayout();
    offerSource();
}

void CoverFlow::showEvent(QShowEvent*) { offerSource(); }

void CoverFlow::mouseMoveEvent(QMouseEvent* event) {
    setCursor(indexAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CoverFlow::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton ? indexAt(event->position()) : std::nullopt;
    if (!_pressed) event->ignore();
}

void CoverFlow::mouseReleaseEvent(QMouseEvent* event) {
    // The press is cleared whatever the outcome. A click counts when the release lands on the same
    // queue index, even if that cover has glided in the meantime.
    const std::optional<int> pressed = std::exchange(_pressed, std::nullopt);
    if (!pressed || indexAt(event->position()) != pressed) return;
    startDetached(_player.playAt(*pressed));
}

bool CoverFlow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> index = indexAt(help->pos());
        const QList<TrackRef>& queue = _player.queue();
        // The index comes from the last layout, so it is checked against the present queue. The
        // central cover gives no index and hence no tooltip.
        if (index && *index < queue.size() && queue[*index]) {
            const Track& t = *queue[*index];
            QToolTip::showText(help->globalPos(),
                               plainToolTip(t.title + QStringLiteral(" — ") + t.artist), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace orlun
