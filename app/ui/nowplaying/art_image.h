#pragma once
// ArtImage: a bare cover that fills the widget, scaled to cover it; the picture shown before
// stays until a new one is decoded. Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track.h"

namespace orlun {

class ArtworkLoader;
class MediaLibrary;

class ArtImage : public QWidget {
    Q_OBJECT
public:
    ArtImage(MediaLibrary* library, std::optional<Track> track, int decodeSize,
             QWidget* parent = nullptr);
    void setTrack(std::optional<Track> track, int decodeSize);
    ArtworkLoader& loader() const noexcept { return *_loader; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArtworkLoader* _loader;
};

}  // namespace orlun
