#pragma once
// PlayerThumb: the tile of one player kind on the design page. A 64 px rounded tile in the
// band gradient shows a still turntable of that kind in the user's present colours (58 px,
// the modern one 58 / 1.03 so its body fits, cut at the tile's right margin), with the kind's
// name under it; the selected tile has an accent border and a bold name. A click runs onTap.
// The player is drawn, never live: no animation, no pointer input. Thread: main thread.

#include <QWidget>
#include <functional>

#include "settings/setting_enums.h"
#include "ui/nowplaying/player_look.h"
#include "widgets/ink_ripple.h"

namespace orlun {

class Turntable;

class PlayerThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr double tile = 64;
    static constexpr double labelGap = 2;

    // `look` is the user's look with the kind set to `kind`.
    PlayerThumb(PlayerKind kind, PlayerLook look, QString label, bool selected,
                std::function<void()> onTap, QWidget* parent = nullptr);

    // The edge of the player in the tile: 58, or 58 / 1.03 for the modern kind.
    static double playerEdge(PlayerKind kind) noexcept;

    PlayerKind kind() const noexcept { return _kind; }
    bool selected() const noexcept { return _selected; }
    const QString& label() const noexcept { return _label; }
    const Turntable& player() const noexcept { return *_player; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF tileRect() const;

    PlayerKind _kind;
    QString _label;
    bool _selected;
    std::function<void()> _onTap;
    Turntable* _player;  // hidden: drawn into the tile by paintScene
    InkRipple _ripple;
};

}  // namespace orlun
