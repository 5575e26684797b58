#pragma once
// PlayerLook: everything a record player is drawn from (kind, body colours, glow switches,
// the user's glow colour, the animal on the record), built from the settings and the
// palette's dark flag at every build of a view that shows a player. RightCut: the clip of
// the views that show a modern player in a box of the player's height.
// Thread: main thread (the builders read AppSettings); the value itself is plain data.

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>

#include "settings/setting_enums.h"

namespace orlun {

class AppSettings;

struct PlayerLook {
    PlayerKind kind = PlayerKind::standard;
    bool dark = true;
    bool glow = true;
    ModernBody modernBody = ModernBody::yellow;
    LcdColor lcd = LcdColor::warm;
    WoodColor wood = WoodColor::oak;
    DjFinish djFinish = DjFinish::black;
    bool ring = true;
    StdBody stdBody = StdBody::auto_;
    std::optional<QColor> glowColor;
    std::optional<QString> animal;
    double animalAngle = 0.0;  // radians, 0 at the bottom of the record, clockwise

    bool operator==(const PlayerLook& other) const noexcept;
    bool operator!=(const PlayerLook& other) const noexcept { return !(*this == other); }

    // Whether the kind draws a player body (standard, modern, wood, dj).
    static bool isPlayerKind(PlayerKind kind) noexcept {
        return kind == PlayerKind::standard || kind == PlayerKind::modern ||
               kind == PlayerKind::wood || kind == PlayerKind::dj;
    }
};

// Combines the twelve fields in declaration order. noexcept.
size_t qHash(const PlayerLook& look, size_t seed = 0) noexcept;

// The look of the main player from the settings; `kind` replaces the "npKind" setting.
// Does not throw.
PlayerLook playerLookOf(const AppSettings& settings, bool dark,
                        std::optional<PlayerKind> kind = std::nullopt);

// The look of the mini view: the main look when "miniSame" is on, else the mini kind with
// the mini colours where they are set. Does not throw.
PlayerLook miniLookOf(const AppSettings& settings, bool dark);

// Cuts off everything right of a box of width w and nothing else.
class RightCut {
public:
    static QRectF clipRect(double width) noexcept {
        return QRectF(QPointF(-10000, -10000), QPointF(width, 10000));
    }
};

}  // namespace orlun
