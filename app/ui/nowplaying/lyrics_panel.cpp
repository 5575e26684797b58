/*
 * Loads a song's lyrics in a detached task, finds the line for the playing position and paints the
 * list over a blurred cover. Player signals and frame ticks both lead to step(), which reads the
 * position; a new line goes through setCurrent() and then follow(), and onFrame() advances the
 * style glide and the scroll glide those two start. Box heights come from the line styles, so
 * relayout() has to run again when the lyrics, the current line, the style progress or the card
 * size change. updateTicker() subscribes to the frame clock only while there is motion to show.
 */
#include "ui/nowplaying/lyrics_panel.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

#include "core/async.h"
#include "lyrics/lyrics_service.h"
#include "playback/player.h"
#include "settings/l10n.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/gaussian_blur.h"
#include "widgets/animation_gate.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

// Fast at first, slow at the end: t = 0.5 gives 1 - 0.5³ = 0.875. The clamp keeps the result
// within 0 to 1.
double easeOutCubic(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

// A padded transparent image of `size` logical pixels at `dpr`.
QImage layer(QSizeF size, qreal dpr) {
    // Rounding up keeps a fractional edge inside the image, and the minimum of 1 keeps an empty
    // size from giving a null image, which QPainter cannot paint on.
    QImage img(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters on this image work in logical units, the same as on the widget.
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

QFont lineFont(const LyricLineStyle& style, double s) {
    return ds(style.fontSize * s).withWeight(style.weight).font();
}

}  // namespace

LyricsPanel::LyricsPanel(LyricsPanelServices services, Track track, double size, double radius,
                         QWidget* parent, FrameClock& frames)
    : QWidget(parent), _s(services), _frames(frames), _track(std::move(track)), _size(size), _radius(radius) {
    // Checked before anything below dereferences either pointer.
    if (!_s.player || !_s.lyrics) throw std::invalid_argument("LyricsPanel needs the player and the lyrics service");
    setObjectName(QStringLiteral("lyricsPanel"));
    setFixedSize(QSizeF(_size, _size).toSize());
    _art = new ArtworkLoader(_s.library, this);
    connect(_art, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
    _art->setTrack(_track.id, coverDecodeSize);
    // A paused song still moves when it is sought; the ticker wakes for that.
    connect(_s.player, &Observable::changed, this, [this] {
        if (synced()) step();
        updateTicker();
    });
    connect(_s.player, &Player::seeked, this, [this] {
        if (synced()) step();
        updateTicker();
    });
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] { updateTicker(); });
    load();
    if (_s.lyrics->lyricsFolderCount() == 0) startDetached(_s.lyrics->refreshFolders());
}

LyricsPanel::~LyricsPanel() {
    // The clock outlives the panel, so a live subscription has to be given back here.
    if (_tick) _frames.unsubscribe(_tick);
}

void LyricsPanel::setTrack(Track track) {
    _track = std::move(track);
    _art->setTrack(_track.id, coverDecodeSize);
    load();
}

void LyricsPanel::setCardSize(double size) {
    if (size == _size) return;
    _size = size;
    setFixedSize(QSizeF(_size, _size).toSize());
    relayout();
    // A smaller card changes the scroll range, so the old offset may lie beyond the new end.
    _offset = std::clamp(_offset, 0.0, maxScroll());
    update();
    // The panel is the timer's context object, so the call is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { follow(); });
}

void LyricsPanel::load() {
    // _shownId starts empty and so differs from any id, which lets the constructor's first call
    // through.
    if (_shownId == _track.id) return;
    _shownId = _track.id;
    _current = -1;
    _progress = 0;
    if (_s.lyrics->has(_track.id)) {
        // A cached answer is ready at once: the task ends without suspending.
        _loading = false;
    } else {
        _loading = true;
        update();
    }
    // The lambda captures nothing and takes its state as parameters, because parameters are kept
    // in the coroutine frame while captures would die with the temporary closure at the first
    // suspension.
    startDetached([](QPointer<LyricsPanel> self, QPointer<LyricsService> service, Track track) -> QCoro::Task<> {
        auto loading = service->load(track);
        std::optional<Lyrics> lyrics = co_await std::move(loading);
        // The wait may outlast the panel or the song. QPointer turns null when the panel is
        // destroyed, and a differing _shownId means a later load() has taken over, so this late
        // answer is dropped.
        if (!self || self->_shownId != track.id) co_return;
        self->set(std::move(lyrics));
    }(this, _s.lyrics, _track));
}

// Ends a load and clears both glides, so that no style or scroll target of the previous lyrics is
// applied to the new lines. relayout() comes after _lyrics and _styleT are set because lineStyle()
// reads both; step() comes last and may start a fresh glide from offset 0.
void LyricsPanel::set(std::optional<Lyrics> lyrics) {
    _lyrics = std::move(lyrics);
    _loading = false;
    _from.clear();
    _styleStart.reset();
    _styleT = 1;
    _scrollStart.reset();
    _following = false;
    relayout();
    _offset = 0;
    if (synced()) step();
    updateTicker();
    update();
}

// Blends from the snapshot in _from to the line's style for the current line. A line without a
// snapshot takes its final style directly.
LyricLineStyle LyricsPanel::lineStyle(int i) const {
    const LyricLineStyle to = lyricLineStyle(synced(), _current, i);
    if (_styleT >= 1 || i >= _from.size()) return to;
    return LyricLineStyle::lerp(_from.at(i), to, _styleT);
}

void LyricsPanel::relayout() {
    const int n = _lyrics ? int(_lyrics->lines.size()) : 0;
    _tops.resize(n);
    _heights.resize(n);
    // The space above the first line lets it sit at the follow position: on a card of side 300 the
    // first box starts at 0.38 * 300 = 114.
    double y = followAlignment * _size;
    for (int i = 0; i < n; ++i) {
        _tops[i] = y;
        _heights[i] = lineStyle(i).boxHeight() * scale();
        y += _heights[i];
    }
}

QRectF LyricsPanel::lineBox(int i) const {
    if (i < 0 || i >= _tops.size()) return {};
    return QRectF(0, _tops.at(i), _size, _heights.at(i));
}

double LyricsPanel::footerHeight() const {
    return ds(10 * scale()).lineHeight() + 6 * scale();
}

double LyricsPanel::viewportHeight() const { return std::max(0.0, _size - footerHeight()); }

double LyricsPanel::maxScroll() const {
    // The same space is added below the last line, so the end of the list can also scroll up to
    // the follow position.
    const double content = _tops.isEmpty() ? 0 : _tops.last() + _heights.last() + followAlignment * _size;
    return std::max(0.0, content - viewportHeight());
}

double LyricsPanel::followOffset(int i) const {
    if (!_lyrics || i < 0 || i >= _lyrics->lines.size()) return _offset;
    // The place in the line's final style: a line that is still growing lands right.
    double top = followAlignment * _size;
    for (int j = 0; j < i; ++j) top += lyricLineStyle(synced(), _current, j).boxHeight() * scale();
    const double h = lyricLineStyle(synced(), _current, i).boxHeight() * scale();
    double content = top;
    for (int j = i; j < _lyrics->lines.size(); ++j) content += lyricLineStyle(synced(), _current, j).boxHeight() * scale();
    content += followAlignment * _size;
    const double limit = std::max(0.0, content - viewportHeight());
    return std::clamp(top - followAlignment * (viewportHeight() - h), 0.0, limit);
}

QString LyricsPanel::footerText() const {
    if (!_lyrics || _lyrics->isEmpty()) return {};
    const QString src = dtKey(_lyrics->source);
    return _lyrics->synced ? src : dt(src + QStringLiteral("（時刻なし）"), src + QStringLiteral(" (not synced)"));
}

void LyricsPanel::scrollBy(double dy) {
    if (!_lyrics || synced()) return;
    _offset = std::clamp(_offset + dy, 0.0, maxScroll());
    update();
}

void LyricsPanel::setCurrent(int line, double progress) {
    // Each line glides from the style it shows now.
    QVector<LyricLineStyle> from;
    const int n = _lyrics ? int(_lyrics->lines.size()) : 0;
    from.reserve(n);
    for (int i = 0; i < n; ++i) from << lineStyle(i);
    _from = std::move(from);
    _current = line;
    _progress = progress;
    if (AnimationGate::instance().allowed()) {
        _styleT = 0;
        // An empty start means the glide's time begins at the next frame, not at this call.
        _styleStart.reset();
    } else {
        _styleT = 1;
    }
    relayout();
    update();
}

void LyricsPanel::step() {
    if (!synced()) return;
    const auto position = std::chrono::duration_cast<std::chrono::milliseconds>(_s.player->position());
    const LyricPosition at = lyricPositionAt(*_lyrics, position);
    if (at.line == _current) {
        // Smaller steps skip the repaint but are not lost, since _progress keeps its old value:
        // from 0.500, a position of 0.503 is ignored and 0.505 is taken.
        if (std::abs(at.progress - _progress) > 0.004) {
            _progress = at.progress;
            update();
        }
    } else {
        setCurrent(at.line, at.progress);
        // Must come after setCurrent(), because the target is computed from the new _current.
        follow();
    }
    // Counts calls from player signals as well as frames, so the check runs on every 30th call,
    // not at a fixed time interval.
    if (++_ticks % healEvery == 0) heal();
}

// Moves the list to the current line, by a jump or by a glide. A call during a glide starts over
// from the present offset with the full duration, so the list changes direction without a jump.
void LyricsPanel::follow() {
    if (!_lyrics || _current < 0 || _current >= _lyrics->lines.size()) return;
    const double target = followOffset(_current);
    if (!AnimationGate::instance().allowed()) {
        _offset = target;
        _following = false;
        _scrollStart.reset();
        update();
        return;
    }
    _following = true;
    _scrollFrom = _offset;
    _scrollTo = target;
    _scrollStart.reset();
    updateTicker();
}

void LyricsPanel::heal() {
    // During a glide the offset is away from its target by design, so there is nothing to correct.
    if (_following || !_lyrics || _current < 0 || _current >= _lyrics->lines.size()) return;
    // The target can shift without a change of line; a gap of up to 6 pixels is left alone.
    if (std::abs(followOffset(_current) - _offset) > healSlack) follow();
}

bool LyricsPanel::moving() const {
    return _following || _styleT < 1 || (synced() && _s.player->isPlaying());
}

// Safe to call at any time in any state: it compares the wanted state with _tick and acts only on
// a difference, so there is at most one subscription. onFrame() calls it too, so the subscription
// can end inside its own callback.
void LyricsPanel::updateTicker() {
    const AnimationGate& gate = AnimationGate::instance();
    const bool run = synced() && isVisible() && gate.windowVisible() && !gate.mini() && moving();
    if (run && !_tick) {
        QPointer<LyricsPanel> self(this);
        _tick = _frames.subscribe(this, [self](qint64 now) { if (self) self->onFrame(now); });
    } else if (!run && _tick) {
        _frames.unsubscribe(_tick);
        _tick = 0;
    }
}

void LyricsPanel::onFrame(qint64 nowMs) {
    if (_styleT < 1) {
        // The start is set one frame back, so the first frame already shows movement instead of
        // repeating the old picture.
        if (!_styleStart) _styleStart = nowMs - FrameClock::frameMs;
        _styleT = std::min(1.0, double(nowMs - *_styleStart) / styleMs);
        // The box heights depend on _styleT, so the lines below a growing line have to move with
        // it on each frame.
        relayout();
        update();
    }
    if (_following) {
        if (!_scrollStart) _scrollStart = nowMs - FrameClock::frameMs;
        const double t = std::min(1.0, double(nowMs - *_scrollStart) / followMs);
        // Halfway through, at 210 of 420 ms, a glide from 0 to 80 is already at 80 * 0.875 = 70.
        _offset = _scrollFrom + (_scrollTo - _scrollFrom) * easeOutCubic(t);
        if (t >= 1) {
            _following = false;
            _scrollStart.reset();
        }
        update();
    }
    // Runs after both glides have advanced, so a line change on this frame starts from the values
    // just computed.
    step();
    updateTicker();
}

void LyricsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (synced()) step();
    updateTicker();
}

void LyricsPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicker();
}

void LyricsPanel::wheelEvent(QWheelEvent* event) {
    if (!_lyrics || synced()) {
        // An ignored wheel event goes on to the parent widget, which can scroll instead.
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Exact pixel deltas are preferred where the device reports them. Otherwise one notch, an
    // angle delta of 120, becomes 60 pixels.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 60;
    // Qt reports a turn away from the user as positive, which has to lower the offset.
    scrollBy(-dy);
    event->accept();
}

void LyricsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, _size, _size), _radius, _radius);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, _size, _size), _backdrop.image(_art->image(), _size, devicePixelRatioF()));
    // The backdrop is already drawn at this point, so a loading card shows the cover without text.
    if (_loading) return;
    if (!_lyrics || _lyrics->isEmpty()) {
        paintEmpty(p);
        return;
    }
    const double s = scale();
    const QRectF list(0, 0, _size, viewportHeight());
    paintLines(p, list);
    const TextStyle note = ds(10 * s);
    QColor white(Qt::white);
    white.setAlphaF(0.54);
    paintText(p, QRectF(16 * s, list.bottom(), _size - 32 * s, note.lineHeight()), footerText(), note, white,
              Qt::AlignHCenter | Qt::AlignVCenter);
}

void LyricsPanel::paintLines(QPainter& painter, const QRectF& area) {
    const qreal dpr = devicePixelRatioF();
    // The lines go to a layer of their own because the fade below erases by alpha; applied to the
    // widget's painter it would erase the backdrop as well.
    QImage img = layer(area.size(), dpr);
    {
        QPainter p(&img);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        const double width = _size - 32 * scale();
        for (int i = 0; i < _tops.size(); ++i) {
            const double top = _tops.at(i) - _offset;
            // Only lines that touch the viewport are painted; the others still have boxes for
            // scrolling.
            if (top + _heights.at(i) < 0 || top > area.height()) continue;
            paintLine(p, i, QRectF(16 * scale(), top, width, _heights.at(i)), width);
        }
        // The list fades out towards both edges.
        QLinearGradient fade(0, 0, 0, area.height());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.12, Qt::black);
        fade.setColorAt(0.85, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        // DestinationIn keeps the drawn pixels and multiplies them by the gradient's alpha. In an
        // area 250 high, text is at full strength between 30 and 212.5.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(QPointF(0, 0), area.size()), fade);
    }
    painter.drawImage(area.topLeft(), img);
}

void LyricsPanel::paintLine(QPainter& p, int i, const QRectF& box, double width) {
    const LyricLineStyle style = lineStyle(i);
    const double s = scale();
    QString text = _lyrics->lines.at(i).text;
    // A blank line would leave a gap with nothing to highlight, so it gets a note sign.
    if (text.trimmed().isEmpty()) text = QStringLiteral("♪");
    const QFont font = lineFont(style, s);
    const QFontMetricsF fm(font);
    const double natural = fm.horizontalAdvance(text);
    // One line, shrunk to fit, never enlarged.
    const double shrink = natural > width ? width / natural : 1.0;
    const double textH = style.fontSize * s * style.lineHeight;
    const double textW = natural * shrink;
    const double x = synced() ? box.left() + (width - textW) / 2 : box.left();
    const QRectF textBox(x, box.top() + style.padding * s, textW, textH);
    auto drawText = [&](QPainter& q, const QColor& color, QPointF origin) {
        q.save();
        q.translate(origin);
        q.scale(shrink, shrink);
        q.setFont(font);
        q.setPen(color);
        // The painter is scaled by shrink, so the height is divided by it to come out as textH
        // again, which keeps shrunken text centred in its box.
        q.drawText(QRectF(0, 0, natural, textH / shrink), Qt::AlignLeft | Qt::AlignVCenter, text);
        q.restore();
    };
    if (!style.glow) {
        QColor c(Qt::white);
        c.setAlphaF(std::clamp(style.opacity, 0.0, 1.0));
        drawText(p, c, textBox.topLeft());
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    const double sigma = lyricGlowBlur * s;
    // A Gaussian has almost faded out at three sigma, so this margin keeps the glow from being cut
    // off at the layer's edge.
    const double m = std::ceil(3 * sigma);
    // The glow: the text in the glow colour, blurred.
    QImage glow = layer(textBox.size() + QSizeF(2 * m, 2 * m), dpr);
    {
        QPainter q(&glow);
        q.setRenderHint(QPainter::TextAntialiasing);
        drawText(q, QColor::fromRgba(lyricGlowColor), QPointF(m, m));
    }
    // The blur works on device pixels while sigma is in logical units, hence the factor dpr.
    QImage blurred = gaussianBlurFast(glow, sigma * dpr);
    blurred.setDevicePixelRatio(dpr);
    p.drawImage(textBox.topLeft() - QPointF(m, m), blurred);
    // The text, swept by the progress: the part already sung at half strength.
    QImage line = layer(textBox.size(), dpr);
    {
        QPainter q(&line);
        q.setRenderHint(QPainter::TextAntialiasing);
        QColor c(Qt::white);
        c.setAlphaF(std::clamp(style.opacity, 0.0, 1.0));
        drawText(q, c, QPointF(0, 0));
        QLinearGradient sweep(0, 0, textBox.width(), 0);
        QColor half(Qt::black);
        half.setAlphaF(0.5);
        sweep.setColorAt(0, half);
        sweep.setColorAt(std::clamp(_progress - 0.04, 0.0, 1.0), half);
        sweep.setColorAt(std::clamp(_progress + 0.04, 0.0, 1.0), Qt::black);
        sweep.setColorAt(1, Qt::black);
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.fillRect(QRectF(QPointF(0, 0), textBox.size()), sweep);
    }
    p.drawImage(textBox.topLeft(), line);
}

void LyricsPanel::paintEmpty(QPainter& p) {
    const double s = scale();
    const QRectF area = QRectF(0, 0, _size, _size).adjusted(18 * s, 18 * s, -18 * s, -18 * s);
    const QString title = dt(QStringLiteral("歌詞が見つかりません"), QStringLiteral("No lyrics found"));
    const QString body = dt(QStringLiteral("曲と同じ名前の .lrc ファイルか、曲に埋め込まれた歌詞を表示します。"), QStringLiteral("Shows a .lrc file with the same name as the song, or lyrics embedded in the song."));
    const QFont titleFont = ds(17 * s).withWeight(700).font();
    const QFont bodyFont = ds(12.5 * s).font();
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // Both texts are measured with the same width and wrap flags they are drawn with, so the block
    // of title, gap and body can be centred as a whole.
    const QRectF titleBox = QFontMetricsF(titleFont).boundingRect(area, flags, title);
    const QRectF bodyBox = QFontMetricsF(bodyFont).boundingRect(area, flags, body);
    const double gap = 8 * s;
    double y = area.top() + (area.height() - titleBox.height() - gap - bodyBox.height()) / 2;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(area.left(), y, area.width(), titleBox.height()), flags, title);
    y += titleBox.height() + gap;
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    p.setFont(bodyFont);
    p.setPen(dim);
    p.drawText(QRectF(area.left(), y, area.width(), bodyBox.height()), flags, body);
}

}  // namespace orlun
