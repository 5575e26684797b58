#pragma once
// PlaylistCover: a playlist's cover, a square with corner radius 10. The first song of each
// of the first four albums (in playlist order) is picked: one song shows its cover over the
// whole square; otherwise a 2 by 2 mosaic repeats the picked covers (two albums give A B /
// A B, three give A B / C A), and no song gives two quiet colours. Thread: main thread.

#include <QList>
#include <QWidget>

#include "library/track.h"

class QPainter;

namespace orlun {

class CoverArt;
struct OrPalette;

class PlaylistCover : public QWidget {
    Q_OBJECT
public:
    // `songs`: the playlist's songs present in the library, in playlist order.
    PlaylistCover(QList<Track> songs, double size, QWidget* parent = nullptr);

    // The songs whose covers show: the first of each album not seen yet, at most four.
    static QList<Track> picks(const QList<Track>& songs);
    // The decode size of a mosaic cell: half the side times the pixel ratio, within 64..256.
    static int decodeSize(double size, double devicePixelRatio);
    // Draws the cover of `songs` into `rect`; covers come through `art`.
    static void paint(QPainter& painter, const QRectF& rect, const QList<Track>& songs, CoverArt& art,
                      const OrPalette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Track> _songs;
    double _size;
    CoverArt* _art;
};

}  // namespace orlun
