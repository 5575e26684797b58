#pragma once
// ThinSeek: the small band's seek strip: the time at the shown place, a 16 px strip with a
// knob, and the song's length. Dragging shows the dragged place and seeks once at the end;
// a click seeks at once. While the player plays, the strip follows the position every
// 200 ms; a paused player wakes no timer. Thread: main thread; nothing here throws.

#include <QRectF>
#include <QWidget>
#include <optional>

#include "core/clock.h"

namespace orlun {

class AppSettings;
class Player;

class ThinSeek : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 refreshMs = 200;
    static constexpr double timeWidth = 40;
    static constexpr double gap = 8;
    static constexpr double stripHeight = 16;

    // `player` must outlive the strip; `settings` (the fill colour) may be null.
    ThinSeek(Player& player, AppSettings* settings, Clock& clock = Clock::system(),
             QWidget* parent = nullptr);

    // The shown fraction: the drag's while dragging, else the position over the length.
    double shown() const;
    std::optional<double> dragFraction() const noexcept { return _drag; }
    // The strip's box in the widget.
    QRectF stripRect() const;
    // The two time texts shown now.
    QString leftText() const;
    QString rightText() const;
    bool refreshing() const noexcept { return _refresh.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    double frac(double x) const;
    qint64 durationMs() const;

    Player& _player;
    AppSettings* _settings;
    ClockTimer _refresh;
    std::optional<double> _drag;
    std::optional<QPointF> _pressAt;
    qint64 _lastDuration = 0;  // the length as of the last paint
};

}  // namespace orlun
