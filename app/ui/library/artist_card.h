#pragma once
// ArtistCard: one artist of the artist grid: the cover of the artist's first song clipped to
// a circle (an accent ring while hovered), the name and the album and song counts. Click
// opens the artist, double click plays the artist's songs, a secondary click opens the
// track menu of them. Thread: main thread.

#include "library/artist.h"
#include "ui/library/library_card.h"

namespace orlun {

class ArtistCard : public LibraryCard {
    Q_OBJECT
public:
    static inline const QString kPlayLabel = QStringLiteral("アーティストから再生");

    ArtistCard(Artist artist, double size, QWidget* parent = nullptr);

    const Artist& artist() const noexcept { return _artist; }
    // "2 albums · 14 songs" / "2 枚 · 14 曲".
    static QString countsText(const Artist& artist);
    QString subtitle() const override { return countsText(_artist); }

protected:
    void paintHover(QPainter& painter, const QRectF& cover, const OrPalette& palette) override;

private:
    Artist _artist;
};

}  // namespace orlun
