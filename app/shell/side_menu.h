#pragma once
// The navigation column at the left of the desktop window: the library sections with their
// counts, the user's playlists, and the Sync, Sound and Settings screens. Wide form (220 px:
// labels and counts) or narrow form (64 px: icons only). It owns nothing: it reads the
// services on every rebuild and rebuilds when the media library or the playlist store
// change. Also home of `commas`, the thousands-separator text of every count.
// Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/desk_nav.h"

namespace orlun {

class FolderLibrary;
class MediaLibrary;
class PlaylistRowActions;
class PlaylistStore;

// 1234 -> "1,234".
QString commas(qint64 n);
// The bubble over a playlist row while `count` songs are dragged over it.
QString playlistDropHint(const QString& name, int count);

class SideMenu : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        enum class Kind { item, head, sep, gap };
        Kind kind = Kind::item;
        DeskPlace place;
        QString icon;
        QString label;
        QString count;  // empty: none
        bool selected = false;
        bool playlist = false;  // a playlist row of the scrolling list
        QRectF rect;            // in the menu's coordinates (playlists before scrolling)
    };

    // `rows` may be null: playlist rows then only open their playlist.
    SideMenu(MediaLibrary* library, PlaylistStore* playlists, FolderLibrary* folders,
             PlaylistRowActions* rows, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool compact() const noexcept { return _compact; }
    void setPlace(const DeskPlace& place);
    const DeskPlace& place() const noexcept { return _place; }
    void setOnGo(std::function<void(const DeskPlace&)> onGo) { _onGo = std::move(onGo); }
    void setOnNewPlaylist(std::function<void()> f) { _onNew = std::move(f); }
    void setOnImport(std::function<void()> f) { _onImport = std::move(f); }
    // Whether the Sync entry shows its connection dot.
    void setSyncDot(std::function<bool()> f) { _syncDot = std::move(f); }

    // The entries as laid out for the present size (tests and painting).
    const QList<Entry>& entries() const noexcept { return _entries; }
    // Clicks the entry at a point (as the mouse does).
    void tapAt(QPointF point);
    // The playlist row songs are dragged over (-1: none) and the drop bubble's text.
    int dropRow() const noexcept { return _dropRow; }
    QString dropHint() const;
    // The rectangle of the drop bubble in the menu's coordinates (empty without a drag).
    QRectF dropBubble() const;

    // Height of the word "Playlists" (or its Japanese) in the heading style.
    static double headTextHeight();
    static constexpr double itemHeight = 34;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    QRectF shown(const Entry& e) const;
    int hitTest(QPointF point) const;
    int playlistAt(QPointF point) const;
    void setDrop(int row, int count);

    QPointer<MediaLibrary> _library;
    QPointer<PlaylistStore> _playlists;
    QPointer<FolderLibrary> _folders;
    PlaylistRowActions* _rows;
    bool _compact = false;
    DeskPlace _place;
    std::function<void(const DeskPlace&)> _onGo;
    std::function<void()> _onNew;
    std::function<void()> _onImport;
    std::function<bool()> _syncDot;
    QList<Entry> _entries;
    QRectF _listRect;  // the playlists' scrolling area
    QRectF _newRect;
    QRectF _importRect;
    double _scroll = 0;
    double _listHeight = 0;
    int _hover = -1;
    int _dropRow = -1;
    int _dropCount = 0;
};

}  // namespace orlun
