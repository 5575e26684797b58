#pragma once
// RecordDisc: a record for a track outside a player (the design page's animal placer): a
// record of radius 188 scaled uniformly into a size x size box, its label showing the track's
// artwork decoded at 512 px, or the placeholder without a track or artwork.
// Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track.h"

namespace orlun {

class ArtworkLoader;
class MediaLibrary;

class RecordDisc : public QWidget {
    Q_OBJECT
public:
    static constexpr double discRadius = 188;
    static constexpr int artworkSize = 512;

    // `library` may be null (the placeholder shows).
    RecordDisc(MediaLibrary* library, std::optional<Track> track, double size,
               QWidget* parent = nullptr);
    void setTrack(std::optional<Track> track);
    ArtworkLoader& loader() const noexcept { return *_loader; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
    ArtworkLoader* _loader;
};

}  // namespace orlun
