#pragma once
// The artist screen: the artist's portrait and facts (album and song counts, playing time)
// with Play and Shuffle, a strip of the artist's albums (newest year first) when there are
// two or more, and a song table of all the artist's songs, sorted by album at first. The
// artist is matched by its exact name; none shows "Artist not found". Follows the media
// library. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "library/album.h"
#include "library/artist.h"

class QScrollArea;

namespace orlun {

class ClampedText;
class CoverBox;
class ElidedLabel;
class MediaLibrary;
class SongTable;
class SongTableController;

class ArtistView : public QWidget {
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
    SongTableController* controller() const noexcept { return _controller; }
    SongTable* table() const noexcept { return _table; }
    CoverBox* portrait() const noexcept { return _portrait; }
    ElidedLabel* infoLabel() const noexcept { return _info; }
    // The album strip; null with fewer than two albums.
    QScrollArea* strip() const noexcept { return _strip; }
    QWidget* notFound() const noexcept { return _notFound; }

    void play(bool shuffled);
    void back();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString _artistId;
    double _width;
    double _windowWidth;
    QPointer<MediaLibrary> _library;
    SongTableController* _controller;
    std::optional<Artist> _artist;
    QList<Album> _albums;
    QWidget* _content = nullptr;
    SongTable* _table = nullptr;
    CoverBox* _portrait = nullptr;
    ElidedLabel* _info = nullptr;
    QScrollArea* _strip = nullptr;
    QWidget* _notFound = nullptr;
};

}  // namespace orlun
