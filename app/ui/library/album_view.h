#pragma once
// The album screen: the album's cover and facts (title, artist, year, song count, playing
// time and formats) with Play, Shuffle, Add to playlist and the track menu, above a song
// table of its songs in album order. An id that names no album shows "Album not found".
// Follows the media library. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "library/album.h"

namespace orlun {

class ClampedText;
class CoverBox;
class DeskButton;
class ElidedLabel;
class MediaLibrary;
class SongTable;
class SongTableController;

class AlbumView : public QWidget {
    Q_OBJECT
public:
    // `albumId` is the album key in decimal; `width` the content width, `windowWidth` the
    // window width the table's columns follow. `parent` carries the scopes.
    AlbumView(QString albumId, double width, double windowWidth, QWidget* parent);

    // The album of `albumId` in the library, or none.
    static std::optional<Album> findAlbum(const QList<Album>& albums, const QString& albumId);
    // "Artist · 2021 · 12 songs · 48 min · FLAC · MP3" (year and formats when present).
    static QString infoText(const Album& album);

    const std::optional<Album>& album() const noexcept { return _album; }
    SongTableController* controller() const noexcept { return _controller; }
    // Null while the album is not found.
    SongTable* table() const noexcept { return _table; }
    CoverBox* cover() const noexcept { return _cover; }
    ClampedText* titleText() const noexcept { return _title; }
    ElidedLabel* infoLabel() const noexcept { return _info; }
    QWidget* notFound() const noexcept { return _notFound; }
    DeskButton* addButton() const noexcept { return _add; }

    void play(bool shuffled);
    // The "Add to playlist" menu at a window position.
    void openAddMenu(QPointF windowPos);
    void back();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString _albumId;
    double _width;
    double _windowWidth;
    QPointer<MediaLibrary> _library;
    SongTableController* _controller;
    std::optional<Album> _album;
    QWidget* _content = nullptr;
    SongTable* _table = nullptr;
    CoverBox* _cover = nullptr;
    ClampedText* _title = nullptr;
    ElidedLabel* _info = nullptr;
    QWidget* _notFound = nullptr;
    DeskButton* _add = nullptr;
};

}  // namespace orlun
