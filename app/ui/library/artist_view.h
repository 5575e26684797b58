#pragma once
// The artist screen: the artist's portrait and facts (album and song counts, playing time)
// with Play and Shuffle, a strip of the artist's albums (newest year first) when there are
// two or more, and a song table of all the artist's songs, sorted by album at first. The
// artist is matched by its exact name; none shows "Artist not found". Follows the media
// library. Thread: main thread.

#include <optional>

#include "library/album.h"
#include "library/artist.h"
#include "ui/library/collection_screen.h"

class QScrollArea;

namespace orlun {

class ArtistView : public CollectionScreen {
    Q_OBJECT
public:
    // `artistId` is the artist name; `width` the content width, `windowWidth` the window
    // width the table's columns follow. `parent` carries the scopes.
    ArtistView(QString artistId, double width, double windowWidth, QWidget* parent);

    static std::optional<Artist> findArtist(const QList<Artist>& artists, const QString& name);
    // The library albums holding the artist's songs, newest year first.
    static QList<Album> albumsOf(const Artist& artist, const QList<Album>& albums);
    // "2 albums · 14 songs · 52 min" / "2 枚 · 14 曲 · 52 分".
    static QString infoText(const Artist& artist);

    const std::optional<Artist>& artist() const noexcept { return _artist; }
    const QList<Album>& albums() const noexcept { return _albums; }
    CoverBox* portrait() const noexcept { return coverBox(); }
    // The album strip; null with fewer than two albums.
    QScrollArea* strip() const noexcept { return _strip; }

protected:
    bool lookUp() override;
    QString notFoundText() const override;
    QString backText() const override;
    const QList<Track>& songs() const override { return _songs; }
    QString name() const override { return _artist->name; }
    QString playLabel() const override;
    QString facts() const override { return infoText(*_artist); }
    QWidget* makeTitle() override;
    void addButtons(QVBoxLayout* text, DeskButton* play, DeskButton* shuffle) override;
    void addBeforeTable(QVBoxLayout* column) override;

private:
    QString _artistId;
    std::optional<Artist> _artist;
    // The artist's songs as a list while the screen shows them.
    QList<Track> _songs;
    QList<Album> _albums;
    QScrollArea* _strip = nullptr;
};

}  // namespace orlun
