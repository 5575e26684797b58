/*
 * Draws a dimmed overlay with five buttons that fades in while the pointer is over it and fades
 * out when it leaves. Clicks go straight to the desktop adapter or the player, and player changes
 * come back through followPlayer() to the toggle's icon and tooltip. For the fade, setHovered()
 * picks the direction and subscribes to the shared frame clock; tick() then moves the opacity and
 * unsubscribes at the end, so an idle overlay costs no frames.
 */
#include "desktop/mini_controls.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/async.h"
#include "playback/player.h"
#include "settings/l10n.h"
#include "widgets/desk_icons.h"
#include "desktop/desk_window.h"
#include "desktop/desktop_adapter.h"
#include "widgets/or_icon.h"

namespace orlun {

MiniIconButton::MiniIconButton(QString icon, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _size(size) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void MiniIconButton::setIcon(const QString& icon) {
    // Player changes often leave the icon as it was; this avoids a repaint for each of them.
    if (icon == _icon) return;
    _icon = icon;
    update();
}

void MiniIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    IconPainter{_icon, double(_size), Qt::white, false}.paint(painter);
}

// The adapter may be null; the player is then null too, and the buttons do nothing.
MiniControls::MiniControls(DesktopAdapter* desktop, QWidget* parent)
    : QWidget(parent),
      _desktop(desktop),
      _player(desktop ? desktop->services().player : nullptr),
      _effect(new QGraphicsOpacityEffect(this)),
      _expand(new MiniIconButton(DeskIcons::exp(), 20, this)),
      _hide(new MiniIconButton(OrIcons::close(), 20, this)),
      _previous(new MiniIconButton(DeskIcons::prev(), 34, this)),
      _toggle(new MiniIconButton(OrIcons::play(), 46, this)),
      _next(new MiniIconButton(DeskIcons::next(), 34, this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Invisible until the first hover. The effect covers the child buttons too, so they fade
    // together with the background.
    _effect->setOpacity(0);
    setGraphicsEffect(_effect);
    connect(_expand, &QAbstractButton::clicked, this, [this] {
        if (_desktop) _desktop->exitMini();
    });
    connect(_hide, &QAbstractButton::clicked, this, [this] {
        // Only the window is hidden; mini mode stays on, because exitMini() is not called.
        if (_desktop) _desktop->window()->hide();
    });
    connect(_previous, &QAbstractButton::clicked, this, [this] {
        if (_player) startDetached(_player->previous());
    });
    connect(_toggle, &QAbstractButton::clicked, this, [this] {
        if (_player) startDetached(_player->toggle());
    });
    connect(_next, &QAbstractButton::clicked, this, [this] {
        if (_player) startDetached(_player->next());
    });
    if (_player) connect(_player, &Player::changed, this, &MiniControls::followPlayer);
    followPlayer();
}

// The clock's callback captures this object, so a fade still running must be cut off here.
MiniControls::~MiniControls() {
    if (_sub) FrameClock::shared().unsubscribe(_sub);
}

void MiniControls::applyTexts() {
    const bool playing = _player && _player->isPlaying();
    _expand->setToolTip(
        dt(QStringLiteral("元のサイズに戻す"), QStringLiteral("Back to full window")));
    _hide->setToolTip(dt(QStringLiteral("隠す（システムトレイで実行を続けます）"),
                           QStringLiteral("Hide (stays in the system tray)")));
    _previous->setToolTip(dt(QStringLiteral("前の曲"), QStringLiteral("Previous")));
    _next->setToolTip(dt(QStringLiteral("次の曲"), QStringLiteral("Next")));
    _toggle->setToolTip(playing ? dt(QStringLiteral("一時停止"), QStringLiteral("Pause"))
                                : dt(QStringLiteral("再生"), QStringLiteral("Play")));
}

void MiniControls::followPlayer() {
    const bool playing = _player && _player->isPlaying();
    _toggle->setIcon(playing ? OrIcons::pause() : OrIcons::play());
    applyTexts();
}

void MiniControls::resizeEvent(QResizeEvent*) {
    // The fixed numbers match the button sizes given in the constructor. At 300 by 300, the close
    // button sits at x 276 and expand at 256; the playback row is 114 wide and starts at 93, 127
    // and 173.
    _hide->move(width() - 4 - 20, 4);
    _expand->move(_hide->x() - 20, 4);
    const int total = 34 + 46 + 34;
    int x = (width() - total) / 2;
    const int cy = height() / 2;
    _previous->move(x, cy - 17);
    x += 34;
    _toggle->move(x, cy - 23);
    x += 46;
    _next->move(x, cy - 17);
}

void MiniControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(dimColor));
}

void MiniControls::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void MiniControls::leaveEvent(QEvent*) {
    setHovered(false);
}

void MiniControls::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _desktop) _desktop->window()->startDrag();
}

void MiniControls::setHovered(bool on) {
    if (on == _hovered) return;
    _hovered = on;
    applyTexts();
    // Starts from the opacity reached so far, so turning round in mid-fade causes no jump.
    _from = _opacity;
    // A negative start means not yet known; the next tick() sets it from the clock's own time.
    _fadeStart = -1;
    if (!_sub) {
        _sub = FrameClock::shared().subscribe(this, [this](qint64 now) { tick(now); });
    }
}

void MiniControls::tick(qint64 nowMs) {
    // Dated one frame back, so the first tick already moves the opacity.
    if (_fadeStart < 0) _fadeStart = nowMs - FrameClock::frameMs;
    const double t = std::clamp(double(nowMs - _fadeStart) / double(fadeMs), 0.0, 1.0);
    const double target = _hovered ? 1.0 : 0.0;
    // Leaving at opacity 0.6 gives 0.6 + (0 - 0.6) * 0.5 = 0.3 halfway through.
    _opacity = _from + (target - _from) * t;
    _effect->setOpacity(_opacity);
    if (t >= 1.0) {
        FrameClock::shared().unsubscribe(_sub);
        // Zero marks the subscription as ended, so the next hover change subscribes again.
        _sub = 0;
    }
}

}  // namespace orlun
