#pragma once
// The 320 px column at the right of the desktop window: the play queue or the lyrics of the
// playing song, chosen by two tabs. Docked beside the main area in wide windows, else laid
// over it with a close button. It owns nothing: the queue belongs to the player.
// Thread: main thread.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "lyrics/lyrics.h"
#include "shell/desk_shell.h"

namespace orlun {

class LyricsService;
class Player;

class RightPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 48;

    RightPanel(Player* player, LyricsService* lyrics, QWidget* parent = nullptr);

    RightPane pane() const noexcept { return _pane; }
    void setPane(RightPane pane);
    void setOnPane(std::function<void(RightPane)> f) { _onPane = std::move(f); }
    // Present only in the overlay form (shows the close button).
    void setOnClose(std::function<void()> f);

    // Number of songs after the current one in the play order.
    int upNextCount() const;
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintQueue(QPainter& p);
    void paintLyrics(QPainter& p);
    void loadLyrics();
    double listTop() const;
    double listBottom() const;
    int rowAt(QPointF point) const;

    QPointer<Player> _player;
    QPointer<LyricsService> _lyrics;
    RightPane _pane = RightPane::queue;
    std::function<void(RightPane)> _onPane;
    std::function<void()> _onClose;
    int _hover = -1;
    std::optional<int> _dragRow;
    double _dragY = 0;
    double _scroll = 0;
    qint64 _lyricsTrack = -1;
    std::optional<Lyrics> _shownLyrics;
    QTimer _tick;
};

}  // namespace orlun
