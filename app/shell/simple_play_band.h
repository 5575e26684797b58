#pragma once
// The play band's place at the top of the desktop window while the full band (turntable,
// song information, cover flow) is not there: the current song, previous / play-pause /
// next, and a seek bar with the position and the length. It follows the player and ticks
// twice a second while playing. Thread: main thread.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace orlun {

class Player;

class SimplePlayBand : public QWidget {
    Q_OBJECT
public:
    explicit SimplePlayBand(Player* player, QWidget* parent = nullptr);

    // Rectangles of the controls, in the band's coordinates.
    QRectF prevRect() const;
    QRectF playRect() const;
    QRectF nextRect() const;
    QRectF seekRect() const;
    QRectF lyricsRect() const;
    QRectF queueRect() const;
    // The band actions: show the lyrics or the queue in the right panel.
    void setActions(std::function<void()> lyrics, std::function<void()> queue);
    // "1:05" / "1:02:03".
    static QString timeText(qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);
    double controlsTop() const;

    QPointer<Player> _player;
    QTimer _tick;
    std::optional<double> _dragFraction;
    std::function<void()> _onLyrics;
    std::function<void()> _onQueue;
};

}  // namespace orlun
