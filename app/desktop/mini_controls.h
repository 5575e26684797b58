#pragma once
// The controls laid over the mini window while the pointer is over it: a dim
// layer, "back to full window" and "hide" at the top right, previous /
// play-pause / next in the centre. They fade in and out over 160 ms; a drag
// anywhere else moves the window. Thread: main thread.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "widgets/frame_clock.h"

class QGraphicsOpacityEffect;

namespace orlun {

class DesktopAdapter;
class Player;

// A white line icon that acts as a button.
class MiniIconButton : public QAbstractButton {
    Q_OBJECT
public:
    MiniIconButton(QString icon, int size, QWidget* parent = nullptr);
    void setIcon(const QString& icon);
    const QString& icon() const noexcept { return _icon; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    int _size;
};

class MiniControls : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 fadeMs = 160;
    static constexpr QRgb dimColor = 0x55000000;

    MiniControls(DesktopAdapter* desktop, QWidget* parent = nullptr);
    ~MiniControls() override;

    bool hovered() const noexcept { return _hovered; }
    // 0 (hidden) .. 1 (fully shown).
    double opacity() const noexcept { return _opacity; }
    MiniIconButton* expandButton() const { return _expand; }
    MiniIconButton* hideButton() const { return _hide; }
    MiniIconButton* previousButton() const { return _previous; }
    MiniIconButton* toggleButton() const { return _toggle; }
    MiniIconButton* nextButton() const { return _next; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool on);
    void tick(qint64 nowMs);
    void followPlayer();
    void applyTexts();

    QPointer<DesktopAdapter> _desktop;
    QPointer<Player> _player;
    QGraphicsOpacityEffect* _effect;
    MiniIconButton* _expand;
    MiniIconButton* _hide;
    MiniIconButton* _previous;
    MiniIconButton* _toggle;
    MiniIconButton* _next;
    bool _hovered = false;
    double _opacity = 0;
    double _from = 0;
    qint64 _fadeStart = -1;
    FrameClock::Id _sub = 0;
};

}  // namespace orlun
