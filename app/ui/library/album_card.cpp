/*
 * Turns an album into the face that LibraryCard shows and adds the hover decoration.
 * playButtonRect() serves both the painting and the hit test, so the button reacts where it is
 * drawn.
 */
#include "ui/library/album_card.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/or_palette.h"
#include "ui/library/glass_play.h"

namespace orlun {
namespace {

LibraryCard::Face faceOf(const Album& album) {
    return {.tracks = album.tracks,
            .name = album.title,
            .playLabel = AlbumCard::kPlayLabel,
            .place = DeskPlace(DeskSection::album, QString::number(album.key)),
            .look = CoverLook{10, false, true},
            .showAlbum = false,
            .playsFromCover = true};
}

}  // namespace

// The base is initialised before _album, so faceOf() reads the album before it is moved from.
AlbumCard::AlbumCard(Album album, double size, QWidget* parent)
    : LibraryCard(faceOf(album), size, parent), _album(std::move(album)) {}

QRectF AlbumCard::playButtonRect() const {
    // For a size of 156 the button starts at 156 - 8 - 40 = 108 and ends at 148.
    return {size() - 8 - kPlayButton, size() - 8 - kPlayButton, kPlayButton, kPlayButton};
}

QString AlbumCard::subtitle() const {
    return _album.year >= 1 ? _album.artist + QStringLiteral(" · ") + QString::number(_album.year)
                            : _album.artist;
}

bool AlbumCard::playsAt(QPointF pos) const { return hovered() && playButtonRect().contains(pos); }

void AlbumCard::paintHover(QPainter& painter, const QRectF& cover, const OrPalette& palette) {
    QPainterPath frame;
    // Inset by 1 so that the 2 px stroke, centred on the path, stays inside the cover.
    frame.addRoundedRect(cover.adjusted(1, 1, -1, -1), 9, 9);
    painter.setPen(QPen(palette.accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    paintGlassPlay(painter, playButtonRect(), false);
}

}  // namespace orlun
