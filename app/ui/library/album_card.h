#pragma once
// AlbumCard: one album of the album grid and of the artist screen's album strip: the cover
// with the glass sheen, the title and the album artist with the year. While hovered an
// accent frame and a glass play button show over the cover. Click opens the album, double
// click (or the play button) plays it, a secondary click opens the track menu of its songs.
// Thread: main thread.

#include "library/album.h"
#include "ui/library/library_card.h"

namespace orlun {

class AlbumCard : public LibraryCard {
    Q_OBJECT
public:
    static inline const QString kPlayLabel = QStringLiteral("アルバムから再生");
    static constexpr double kPlayButton = 40;

    // `size` is the card (and cover) width.
    AlbumCard(Album album, double size, QWidget* parent = nullptr);

    const Album& album() const noexcept { return _album; }
    QRectF playButtonRect() const;
    // "Artist · 2021", or the artist alone without a year.
    QString subtitle() const override;

protected:
    void paintHover(QPainter& painter, const QRectF& cover, const OrPalette& palette) override;
    bool playsAt(QPointF pos) const override;

private:
    Album _album;
};

}  // namespace orlun
