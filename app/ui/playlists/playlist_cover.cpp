/*
 * Draws a playlist's cover from its songs' album art, as a widget or through the static paint()
 * into another painter. paint() reduces the songs with picks(), clips to the rounded square, then
 * draws one full cover or four cells. The widget's size is fixed when it is built.
 */
#include "ui/playlists/playlist_cover.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <cmath>

#include "widgets/or_palette.h"
#include "ui/library/cover_art.h"

namespace orlun {

PlaylistCover::PlaylistCover(QList<Track> songs, double size, QWidget* parent)
    : QWidget(parent), _songs(std::move(songs)), _size(size), _art(new CoverArt(this)) {
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
}

QList<Track> PlaylistCover::picks(const QList<Track>& songs) {
    QList<Track> out;
    QSet<qint64> albums;
    for (const Track& t : songs) {
        // Albums are told apart by albumId alone. Songs from albums 5, 5, 7, 5, 9 give the first,
        // third and fifth song.
        if (albums.contains(t.albumId)) continue;
        albums.insert(t.albumId);
        out.append(t);
        if (out.size() == 4) break;
    }
    return out;
}

int PlaylistCover::decodeSize(double size, double devicePixelRatio) {
    // A side of 200 at ratio 1 gives 100; 100 at ratio 1 gives 50, raised to 64; 400 at ratio 2
    // gives 400, cut to 256.
    return int(std::lround(std::clamp(size / 2 * devicePixelRatio, 64.0, 256.0)));
}

void PlaylistCover::paint(QPainter& painter, const QRectF& rect, const QList<Track>& songs, CoverArt& art,
                          const OrPalette& palette) {
    const QList<Track> picked = picks(songs);
    // setClipPath replaces the caller's clip, so both ways out of this method must restore the
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 10, 10);
    painter.setClipPath(clip);
    if (picked.size() == 1) {
        paintCover(painter, rect, art.cover(picked.first(), rect.width()), CoverLook{}, palette);
        painter.restore();
        return;
    }
    const double half = rect.width() / 2;
    const int k = int(picked.size());
    for (int i = 0; i < 4; ++i) {
        // Cells run row by row: i = 2 is the bottom left one. Both sides come from the width, so
        // `rect` is expected to be square.
        const QRectF cell(rect.left() + (i % 2) * half, rect.top() + (i / 2) * half, half, half);
        // The empty case must be taken first, since `i % k` below would divide by zero. It colours
        // the left and right columns differently.
        if (k == 0) {
            painter.fillRect(cell, i % 2 == 0 ? palette.accentSoft : palette.border);
        } else {
            paintCover(painter, cell, art.cover(picked[i % k], half), CoverLook{}, palette);
        }
    }
    painter.restore();
}

QSize PlaylistCover::sizeHint() const { return {int(std::lround(_size)), int(std::lround(_size))}; }

void PlaylistCover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, _size, _size), _songs, *_art, OrPalette::of(this));
}

}  // namespace orlun
