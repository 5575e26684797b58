#pragma once
// PlaylistCard: one playlist on the Playlists screen: its cover with a hover frame (and,
// while songs are dragged over it, an accent fill and "Add N songs"), then its name, song
// count, "This device only" when local-only and its waiting-change mark. A click opens the
// playlist page once the double-click time has passed; a double click plays the playlist
// instead; a secondary click opens the playlist menu. The whole card takes song drops.
// Thread: main thread.

#include <QList>
#include <QWidget>

#include "library/track.h"
#include "playlists/playlist.h"

namespace orlun {

class CardGestures;
class CoverArt;
class PlaylistActions;
class PlaylistDropTarget;
class PlaylistPendingMark;

class PlaylistCard : public QWidget {
    Q_OBJECT
public:
    // `songs`: the playlist's songs present in the library; `size`: the card width.
    PlaylistCard(PlaylistActions& actions, Playlist playlist, QList<Track> songs, double size,
                 QWidget* parent = nullptr);

    // "12 songs" / "12 曲", with "," every three digits.
    static QString countText(int n);
    // "Add 3 songs" / "3 曲を追加".
    static QString addText(int n);

    const Playlist& playlist() const noexcept { return _playlist; }
    bool hovered() const noexcept;
    int dragCount() const noexcept { return _dragCount; }
    PlaylistPendingMark* mark() const noexcept { return _mark; }
    bool clickPending() const;

    // The card's actions (pointer events end here).
    void open();
    void play();
    void openMenu(QPointF windowPos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlaylistActions& _actions;
    Playlist _playlist;
    QList<Track> _songs;
    double _size;
    bool _localOnly;
    CoverArt* _art;
    PlaylistPendingMark* _mark;
    CardGestures* _gestures;
    int _dragCount = 0;
};

}  // namespace orlun
