#pragma once
// Artwork: a song's cover as a square with rounded corners, shadows and an optional glass
// sheen. The widget is the square plus room for the shadows on every side (shadowMargin());
// the picture is asked for at decodeSizeFor(side, the screen's pixel ratio) unless a decode
// size is given. Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track.h"
#include "ui/nowplaying/artwork_painter.h"

namespace orlun {

class ArtworkLoader;
class MediaLibrary;

struct ArtworkSpec {
    std::optional<Track> track;
    double size = 0;  // side of the square, px
    double radius = 0;
    std::optional<int> decodeSize;
    QList<BoxShadow> shadows;
    bool sheen = false;
};

class Artwork : public QWidget {
    Q_OBJECT
public:
    // `library` may be null (the placeholder shows).
    Artwork(MediaLibrary* library, ArtworkSpec look, QWidget* parent = nullptr);

    // round(clamp(side x pixel ratio, 96, 1024)). noexcept.
    static int decodeSizeFor(double side, double devicePixelRatio) noexcept;

    void setSpec(ArtworkSpec look);
    const ArtworkSpec& artworkSpec() const noexcept { return _spec; }
    ArtworkLoader& loader() const noexcept { return *_loader; }
    // The painter of the present picture.
    ArtworkPainter painter() const;
    double shadowMargin() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    ArtworkSpec _spec;
    ArtworkLoader* _loader;
};

}  // namespace orlun
