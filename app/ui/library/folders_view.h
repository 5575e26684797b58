#pragma once
// The Folders screen: at the left the tree of the folders that hold songs (each row with
// the number of songs in it and below it), at the right the trail of the selected folder
// and the songs of that folder and its sub folders. The head adds a music folder and starts
// a rescan. While the library reads the music folders, the walking progress of the scan
// stands in place of the tree and the songs.
//
// The song table, the folder chooser and the broad-folder question belong to other parts
// of the interface; the composition root fills FoldersView::hooks() with them. Until the
// song table hook is set the right side shows only the trail line.
//
// Thread: main thread.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "library/track.h"
#include "widgets/desk_width_follower.h"
#include "widgets/walk_bar.h"
#include "ui/library/folder_tree.h"

class QStackedLayout;
class QVBoxLayout;

namespace orlun {

class ElidedLabel;
class FolderLibrary;
class FolderTreeRow;
class LoadingWalk;
class MainHead;
class MediaLibrary;

class FoldersView : public QWidget, public DeskWidthFollower {
    Q_OBJECT
public:
    struct Hooks {
        // Creates the song table of this screen (sort and columns kept under "folder",
        // sorted by artist at first); the view owns the widget.
        std::function<QWidget*(QWidget* parent)> createSongTable;
        // Shows songs in a table made by createSongTable: tracks, play name (the trail
        // text), width. The play label is "フォルダから再生".
        std::function<void(QWidget* table, const QList<Track>& tracks, const QString& playName,
                           double width)>
            showSongs;
        // DesktopAdapterBase.pickFolder(title): the chosen folder, or none.
        std::function<QCoro::Task<std::optional<QString>>(QString title)> pickFolder;
        // confirmBroadMusicDir(context, folder).
        std::function<QCoro::Task<bool>(QWidget* context, QString folder)> confirmBroadMusicDir;
    };
    static Hooks& hooks();
    static inline const QString kPlayLabel = QStringLiteral("フォルダから再生");

    // `makeBar` makes the walking bar of the scan; throws std::invalid_argument without it.
    FoldersView(MediaLibrary* library, FolderLibrary* folders, const WalkBarMaker& makeBar,
                QWidget* parent = nullptr);

    // The content and window widths the shell lays the screen out for.
    void setWidths(double width, double windowWidth);
    void followWidths(double mainWidth, double windowWidth) override;

    const std::vector<FolderNodeRef>& tree() const noexcept { return _tree; }
    const std::optional<QString>& selected() const noexcept { return _selected; }
    const QSet<QString>& collapsed() const noexcept { return _collapsed; }
    QList<Track> shownSongs() const;
    QString trailText() const;
    int leftPaneWidth() const noexcept { return _width >= 800 ? 300 : 250; }
    QString subtitle() const;
    QList<FolderTreeRow*> rows() const noexcept { return _rows; }
    // The scan's progress display, and whether it is shown (while the library is not ready).
    LoadingWalk* loading() const noexcept { return _loading; }
    bool reading() const;

    void select(const QString& path);
    void toggle(const QString& path);
    // "Add music folder".
    QCoro::Task<> addMusicFolder();
    // Rebuilds what changed (the tree only when the song or scan-folder list is new).
    void rebuild();

    // "1 song", "1,234 songs" / "1,234 曲".
    static QString songsText(int n);

private:
    void rebuildRows();
    void showSelection();

    QPointer<MediaLibrary> _library;
    QPointer<FolderLibrary> _folders;
    double _width = 1000;
    double _windowWidth = 1200;
    QSet<QString> _collapsed;
    std::optional<QString> _selected;
    QList<Track> _memoTracks;
    QStringList _memoScanDirs;
    bool _memoValid = false;
    std::vector<FolderNodeRef> _tree;
    MainHead* _head = nullptr;
    QWidget* _pane = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QList<FolderTreeRow*> _rows;
    ElidedLabel* _trail = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _browse = nullptr;
    LoadingWalk* _loading = nullptr;
    QWidget* _table = nullptr;
};

}  // namespace orlun
