#pragma once
// PlaylistView: one playlist's page: its cover, name and facts (songs, playing time,
// "This device only", missing songs, the last export), its waiting-change mark, the actions
// (Play, Shuffle, Rename, Export, the playlist menu, the sort button) and its songs in a song
// table that reorders by dragging, removes the selected songs with Delete or the row menu and
// takes songs dropped onto the page. An id that names no playlist shows "Playlist not found".
// Rebuilds when the playlist store or the media library changes. Thread: main thread.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "library/track.h"

namespace orlun {

class CenterNote;
class DeskButton;
class ElidedLabel;
class MediaLibrary;
class PlaylistActions;
class SongTable;
class SongTableController;

class PlaylistView : public QWidget {
    Q_OBJECT
public:
    PlaylistView(PlaylistActions& actions, MediaLibrary* library, QString playlistId, double width,
                 double windowWidth, QWidget* parent = nullptr);

    // The positions of `shown` whose song is among `songs`, highest first.
    static QList<int> removalPositions(const QList<Track>& shown, const QList<Track>& songs);
    // The facts line: songs · time [· This device only] [· N missing] [· Last export: path].
    static QString infoText(const QList<Track>& songs, bool localOnly, int missing,
                            const std::optional<QString>& lastExport);

    // Removes the songs from the playlist (every row of each), highest position first.
    void unlist(const QList<Track>& songs);

    SongTable* table() const noexcept { return _table; }
    SongTableController* controller() const noexcept { return _controller; }
    ElidedLabel* info() const noexcept { return _info; }
    CenterNote* notFound() const noexcept { return _notFound; }
    DeskButton* playButton() const noexcept { return _play; }
    DeskButton* shuffleButton() const noexcept { return _shuffle; }
    DeskButton* exportButton() const noexcept { return _export; }
    bool dropHover() const noexcept { return _dropHover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void readLastExport();

    PlaylistActions& _actions;
    QPointer<MediaLibrary> _library;
    QString _id;
    double _width;
    double _windowWidth;
    SongTableController* _controller;
    std::optional<QString> _lastExport;
    QList<Track> _songs;
    bool _dropHover = false;
    QWidget* _content = nullptr;
    SongTable* _table = nullptr;
    ElidedLabel* _info = nullptr;
    CenterNote* _notFound = nullptr;
    DeskButton* _play = nullptr;
    DeskButton* _shuffle = nullptr;
    DeskButton* _export = nullptr;
};

}  // namespace orlun
