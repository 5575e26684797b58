/*
 * Fills in the shared LibraryCard with an artist's tracks, name and play label, and adds what
 * differs for artists: the count line and the hover ring. The same face serves every artist, with
 * only the tracks, name and place varying.
 */
#include "ui/library/artist_card.h"

#include <QPainter>

#include "widgets/desk_text.h"
#include "widgets/or_palette.h"

namespace orlun {
namespace {

LibraryCard::Face faceOf(const Artist& artist) {
    return {.tracks = artist.tracks,
            .name = artist.name,
            .playLabel = ArtistCard::kPlayLabel,
            .place = DeskPlace(DeskSection::artist, artist.name),
            .look = CoverLook{0, true, false},
            .showAlbum = true,
            .align = Qt::AlignCenter,
            .subtitleSize = 11.5,
            .subtitleHeight = 17};
}

}  // namespace

// The base is initialised before _artist, so faceOf reads the argument before it is moved from.
ArtistCard::ArtistCard(Artist artist, double size, QWidget* parent)
    : LibraryCard(faceOf(artist), size, parent), _artist(std::move(artist)) {}

QString ArtistCard::countsText(const Artist& artist) {
    const int albums = artist.albumCount();
    const auto songs = artist.tracks.size();
    return dt(QString::number(albums) + QStringLiteral(" 枚 · ") + QString::number(songs) + QStringLiteral(" 曲"),
              enN(albums, QStringLiteral("album")) + QStringLiteral(" · ") + enN(int(songs), QStringLiteral("song")));
}

void ArtistCard::paintHover(QPainter& painter, const QRectF& cover, const OrPalette& palette) {
    painter.setPen(QPen(palette.accent, 3));
    painter.setBrush(Qt::NoBrush);
    // A 3 px pen straddles its path, so the 1.5 inset keeps the ring's outer edge on the cover's
    // edge.
    painter.drawEllipse(cover.adjusted(1.5, 1.5, -1.5, -1.5));
}

}  // namespace orlun
