#pragma once
// CoverFlow: the covers of the play queue in a row in perspective, the current song's large
// and flat in the middle. When the current song changes the row glides to it (420 ms on the
// FrameClock; at once while the animation gate is closed); a click on a side cover plays
// that entry. A cover flow made as the disc intro's source publishes its central cover (the
// place on the window and the picture) in one process-wide slot; the newest source wins.
// Thread: main thread; nothing here throws.

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/band/cover_flow_layout.h"
#include "ui/band/paint_cache.h"
#include "widgets/frame_clock.h"

namespace orlun {

class ArtworkLoader;
class MediaLibrary;
class Player;

// The central cover at rest: its square in window coordinates and its picture.
struct CoverCenter {
    QRectF rect;
    QImage image;
};

class CoverFlow : public QWidget {
    Q_OBJECT
public:
    // `player` must outlive the view; `library` (the pictures) may be null. The view lays
    // out in its own size; `cover` is the side of the central cover.
    CoverFlow(Player& player, MediaLibrary* library, double cover, bool source,
              QWidget* parent = nullptr);
    ~CoverFlow() override;

    void setCoverSize(double cover);
    double coverSize() const noexcept { return _cover; }

    // The central cover while the view is shown and its cover is above 20 px.
    std::optional<CoverCenter> center() const;
    // The central cover of the newest source cover flow still shown.
    static std::optional<CoverCenter> sourceCenter();

    // The middle queue position now (fractional while gliding).
    double position() const noexcept;
    bool gliding() const noexcept { return _tick != 0; }
    // The covers as laid out now, in paint order.
    const std::vector<CoverSlot>& covers() const noexcept { return _slots; }
    // The queue index of the clickable cover under `point`, if any.
    std::optional<int> indexAt(QPointF point) const;
    // The covers as drawn (every slot in paint order), without the picture kept at rest.
    void paintCovers(QPainter& painter);
    // The picture of the row at rest.
    const PaintCache& restPicture() const noexcept { return _atRest; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
    void relayout();
    void onTick(qint64 nowMs);
    void stopTick();
    void offerSource();
    ArtworkLoader* loaderFor(int index);
    size_t paintKey() const;

    Player& _player;
    MediaLibrary* _library;
    double _cover;
    bool _source;
    FrameClock& _frames;
    CoverGlide _glide;
    double _t = 1;  // animation value
    std::optional<qint64> _glideStart;
    FrameClock::Id _tick = 0;
    std::vector<CoverSlot> _slots;
    QHash<QString, ArtworkLoader*> _loaders;  // by "cf" + song id + "#" + index
    std::optional<int> _pressed;
    PaintCache _atRest;
};

}  // namespace orlun
