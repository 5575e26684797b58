#pragma once
// The 320 px column at the right of the desktop window: the play queue or the lyrics of the
// playing song, chosen by two tabs. Docked beside the main area in wide windows, else laid
// over it with a close button. It owns nothing: the queue belongs to the player.
// Thread: main thread.

#include <QPointer>
#include <QWidget>

class QMimeData;
#include <functional>
#include <optional>

#include "library/track.h"
#include "playback/player_order.h"
#include "shell/desk_shell.h"

namespace orlun {

class LyricsPanel;
class LyricsService;
class MediaLibrary;
class Player;

// The songs a song drag carries (empty for any other payload). The song lists define the
// payload; the start-up installs this reader.
using DragTracksFn = std::function<QList<Track>(const QMimeData*)>;

class RightPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 48;

    // `lyrics` null: the lyrics pane shows no card. `library` (the card's cover) may be null.
    RightPanel(Player* player, LyricsService* lyrics, MediaLibrary* library = nullptr, QWidget* parent = nullptr);

    static DragTracksFn& dragTracks();
    // "Added 4 songs to the queue" / "再生待ちに 4 曲を追加しました".
    static QString addedText(int n);
    // Adds the songs after the current song (after those added before) and shows the note.
    QCoro::Task<> addDropped(QList<Track> tracks);
    // Whether a song drag is over the queue pane (drawn as the drop target).
    bool isDropTarget() const noexcept { return _dropOver; }

    RightPane pane() const noexcept { return _pane; }
    void setPane(RightPane pane);
    void setOnPane(std::function<void(RightPane)> f) { _onPane = std::move(f); }
    // Present only in the overlay form (shows the close button).
    void setOnClose(std::function<void()> f);

    // Number of songs after the current one in the play order.
    int upNextCount() const;
    // The song of up-next row `row` (the play order after the current song), or null.
    TrackRef upNextAt(int row) const;
    // "Up next (3)" / "次に再生（3 曲）".
    static QString upNextLabel(int n);
    // Removes the up-next songs from the last one down; the current song stays.
    QCoro::Task<> clearUpNext();

    // Hit areas (panel coordinates).
    QRectF queueTabRect() const;
    QRectF lyricsTabRect() const;
    QRectF closeRect() const;
    QRectF clearRect() const;
    QRectF rowRect(int row) const;
    // The lyrics card of the current song while the lyrics pane shows one, else null.
    LyricsPanel* lyricsPanel() const noexcept { return _lyricsPanel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintQueue(QPainter& p);
    void paintLyrics(QPainter& p);
    // Makes, places or removes the lyrics card for the pane and the current song.
    void syncLyricsPanel();
    QRectF lyricsArea() const;
    double listTop() const;
    double listBottom() const;
    int rowAt(QPointF point) const;

    QPointer<Player> _player;
    QPointer<LyricsService> _lyrics;
    QPointer<MediaLibrary> _library;
    RightPane _pane = RightPane::queue;
    std::function<void(RightPane)> _onPane;
    std::function<void()> _onClose;
    QList<Track> dropTracks(const QMimeData* data) const;

    int _hover = -1;
    bool _dropOver = false;
    std::optional<int> _dragRow;
    double _dragY = 0;
    double _scroll = 0;
    LyricsPanel* _lyricsPanel = nullptr;
};

}  // namespace orlun
