#pragma once
// The album screen: the album's cover and facts (title, artist, year, song count, playing
// time and formats) with Play, Shuffle, Add to playlist and the track menu, above a song
// table of its songs in album order. An id that names no album shows "Album not found".
// Follows the media library. Thread: main thread.

#include <optional>

#include "library/album.h"
#include "ui/library/collection_screen.h"

namespace orlun {

class ClampedText;

class AlbumView : public CollectionScreen {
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
    CoverBox* cover() const noexcept { return coverBox(); }
    ClampedText* titleText() const noexcept { return _title; }
    DeskButton* addButton() const noexcept { return _add; }

    // The "Add to playlist" menu at a window position.
    void openAddMenu(QPointF windowPos);

protected:
    bool lookUp() override;
    QString notFoundText() const override;
    QString backText() const override;
    const QList<Track>& songs() const override { return _songs; }
    QString name() const override { return _album->title; }
    QString playLabel() const override;
    QString facts() const override { return infoText(*_album); }
    QWidget* makeTitle() override;
    void addButtons(QVBoxLayout* text, DeskButton* play, DeskButton* shuffle) override;
    void dressCover(CoverBox* cover) override;

private:
    void openTrackMenu(QPointF windowPos);

    QString _albumId;
    std::optional<Album> _album;
    // The album's songs as a list while the screen shows them.
    QList<Track> _songs;
    ClampedText* _title = nullptr;
    DeskButton* _add = nullptr;
};

}  // namespace orlun
