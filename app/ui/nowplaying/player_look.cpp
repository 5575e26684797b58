/*
 * Builds the value a player is drawn from and lets it be compared and hashed. miniLookOf() starts
 * from playerLookOf() and then replaces single colours. A field added to the struct has to be
 * added to operator== and to playerLookOf(), and to qHash() if it should affect the hash.
 */
#include "ui/nowplaying/player_look.h"

#include <QHashFunctions>

#include "settings/app_settings.h"

namespace orlun {

bool PlayerLook::operator==(const PlayerLook& o) const noexcept {
    return kind == o.kind && dark == o.dark && glow == o.glow && modernBody == o.modernBody &&
           lcd == o.lcd && wood == o.wood && djFinish == o.djFinish && ring == o.ring &&
           stdBody == o.stdBody && glowColor == o.glowColor && animal == o.animal &&
           animalAngle == o.animalAngle;
}

size_t qHash(const PlayerLook& l, size_t seed) noexcept {
    // 0.0 and -0.0 are equal looks: they hash alike.
    const double angle = l.animalAngle == 0.0 ? 0.0 : l.animalAngle;
    // The has_value() flags keep an unset glow colour apart from a set one whose rgba is 0.
    return qHashMulti(seed, int(l.kind), l.dark, l.glow, int(l.modernBody), int(l.lcd),
                      int(l.wood), int(l.djFinish), l.ring, int(l.stdBody),
                      l.glowColor ? l.glowColor->rgba() : 0u, l.glowColor.has_value(),
                      l.animal.value_or(QString()), l.animal.has_value(), angle);
}

PlayerLook playerLookOf(const AppSettings& s, bool dark, std::optional<PlayerKind> kind) {
    PlayerLook look;
    // Resolved first, because the glow and ring choices below depend on the final kind.
    look.kind = kind.value_or(s.npKind());
    look.dark = dark;
    look.glow = look.kind == PlayerKind::dj ? s.djGlow() : s.stdGlow();
    look.modernBody = s.modernBody();
    look.lcd = s.lcdColor();
    look.wood = s.woodColor();
    look.djFinish = s.djFinish();
    look.ring = s.ringKinds().contains(look.kind);
    look.stdBody = s.stdBody();
    look.glowColor = s.glowColor();
    look.animal = s.shownAnimal();
    look.animalAngle = s.animalAngle();
    return look;
}

PlayerLook miniLookOf(const AppSettings& s, bool dark) {
    if (s.miniSame()) return playerLookOf(s, dark, s.npKind());
    // Passing the mini kind here makes glow and ring follow it; the overrides below touch only
    // colours and finishes.
    PlayerLook look = playerLookOf(s, dark, s.miniKind());
    if (s.miniStd()) look.stdBody = *s.miniStd();
    if (s.miniModern()) look.modernBody = *s.miniModern();
    if (s.miniLcd()) look.lcd = *s.miniLcd();
    if (s.miniWood()) look.wood = *s.miniWood();
    if (s.miniDj()) look.djFinish = *s.miniDj();
    return look;
}

}  // namespace orlun
