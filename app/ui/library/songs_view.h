#pragma once
// SongsView: every song of the library in one song table, narrowed by the title bar's
// search text, with "Play all" and "Shuffle"; once sync runs it can list the songs that
// only other devices hold. While the library loads, a progress display stands in for the
// table. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "widgets/desk_width_follower.h"
#include "ui/library/song_col.h"
#include "ui/library/song_filter.h"

class QStackedLayout;

namespace orlun {

class ColumnsButton;
class DeskButton;
class DeskNav;
class FolderLibrary;
class LoadingWalk;
class MainHead;
class MediaLibrary;
class SongTable;
class SongTableController;
class TableSync;
class DesktopPrefs;

class SongsView : public QWidget, public DeskWidthFollower {
    Q_OBJECT
public:
    // `parent` must carry the app, desktop and navigation scopes.
    SongsView(double width, QWidget* parent);

    void setWindowWidth(double width);
    void followWidths(double mainWidth, double windowWidth) override;
    SongTableController* controller() const noexcept { return _controller; }
    SongTable* table() const noexcept { return _table; }
    MainHead* head() const noexcept { return _head; }
    // The lists of the last build.
    const QList<Track>& shown() const;
    const QList<Track>& playable() const;
    bool searching() const { return !_query.isEmpty(); }
    // The missing-songs row (null before sync starts) and its count text.
    QWidget* missingRow() const noexcept { return _missingRow; }
    QString missingCountText() const;
    void playAll(bool shuffled);

private:
    void rebuild();
    QString playLabel() const;
    QString playName() const;

    double _width;
    QPointer<MediaLibrary> _library;
    QPointer<DesktopPrefs> _prefs;
    QPointer<FolderLibrary> _folders;
    DeskNav* _nav = nullptr;
    SongTableController* _controller;
    SongFilter _filter;
    std::optional<SongCol> _builtSort;  // the order of the last build
    bool _builtAscending = true;
    QString _query;
    QList<Track> _missing;
    TrackRows _shown;
    // The shown and playable songs as lists, made when first asked for after a build.
    mutable std::optional<QList<Track>> _shownList;
    mutable std::optional<QList<Track>> _playableList;
    MainHead* _head = nullptr;
    DeskButton* _playAll = nullptr;
    DeskButton* _shuffle = nullptr;
    ColumnsButton* _columns = nullptr;
    QWidget* _missingRow = nullptr;
    SongTable* _table = nullptr;
    LoadingWalk* _loading = nullptr;
    QStackedLayout* _stack = nullptr;
};

}  // namespace orlun
