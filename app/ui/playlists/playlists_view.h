#pragma once
// PlaylistsView: the Playlists screen: the heading with the number of playlists and the New
// playlist and Import buttons, a grid of playlist cards in the store's order followed by the
// import card, and the note on automatic M3U8 export. Rebuilds when the playlist store or
// the media library changes. Thread: main thread.

#include <QPointer>
#include <QWidget>

#include "ui/library/card_grid.h"

class QLabel;

namespace orlun {

class MainHead;
class MediaLibrary;
class PlaylistActions;

class PlaylistsView : public QWidget {
    Q_OBJECT
public:
    // `width`: the content width the shell gives; `library` may be null.
    PlaylistsView(PlaylistActions& actions, MediaLibrary* library, double width, QWidget* parent = nullptr);

    // The grid's spacing: 16 between columns, 18 between rows, tiles card + 64 high,
    // margins 20 left and right and 4 on top.
    static CardGridMetrics metrics();
    // The smallest card: 160 from a content width of 800, else 136.
    static double minCard(double width) { return width >= 800 ? 160 : 136; }
    // The heading's subtitle: "3" / "3 個".
    static QString countText(int n);
    // The automatic export note for the switch and the folder.
    static QString exportNote(bool on, const QString& folder);

    MainHead* head() const noexcept { return _head; }
    CardGrid* grid() const noexcept { return _grid; }
    QLabel* note() const noexcept { return _note; }

private:
    void rebuild();

    PlaylistActions& _actions;
    QPointer<MediaLibrary> _library;
    double _width;
    MainHead* _head = nullptr;
    CardGrid* _grid = nullptr;
    QLabel* _note = nullptr;
};

}  // namespace orlun
