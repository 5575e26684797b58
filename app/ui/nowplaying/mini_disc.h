#pragma once
// MiniDisc: a small record with the song's cover in its middle (the small play band): the
// disc, the cover (0.84 of the side, decode size 160) clipped to a circle, the spindle hole
// (0.08 of the side). Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track.h"

class QPainter;

namespace orlun {

class ArtworkLoader;
class MediaLibrary;

class MiniDisc : public QWidget {
    Q_OBJECT
public:
    static constexpr int coverDecodeSize = 160;

    MiniDisc(MediaLibrary* library, std::optional<Track> track, double size = 52,
             QWidget* parent = nullptr);
    void setTrack(std::optional<Track> track);
    ArtworkLoader& loader() const noexcept { return *_loader; }

    // The disc of side s at the origin with `cover` in its middle.
    static void paintDisc(QPainter& painter, double s, const QImage& cover);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
    ArtworkLoader* _loader;
};

}  // namespace orlun
