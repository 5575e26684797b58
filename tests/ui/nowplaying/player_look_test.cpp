/*
 * Turns stored preferences into the value that describes how a player is drawn, and checks it for
 * the main player and the mini player. Each test fills a memory store, loads the settings from it
 * and then asks for a look, so keys written after the load would have no effect. The dark flag
 * comes from the caller, while glow and ring depend on the kind that is finally drawn. The last
 * test covers a separate clip rectangle.
 */
#include <gtest/gtest.h>

#include "core/pref_store.h"
#include "settings/app_settings.h"
#include "ui/nowplaying/player_look.h"

namespace orlun {
namespace {

// Settings loaded from a store filled by the test.
struct Loaded {
    MemoryPrefStore store;
    AppSettings settings;
    // Call it after the keys are set, since this is where the settings read the store.
    void load() { settings.load(store); }
};

TEST(PlayerLook, LookTableFromSettings) {
    Loaded s;
    s.store.setString("npKind", "wood");
    s.store.setBool("stdGlow", false);
    s.store.setBool("djGlow", true);
    s.store.setString("modernBody", "mint");
    s.store.setString("lcdColor", "blue");
    s.store.setString("woodColor", "green");
    s.store.setString("djFinish", "silver");
    s.store.setString("stdBody", "red");
    s.store.setStringList("ringKinds", {"modern", "dj"});
    s.store.setInt("glowColor", 0xFF112233);
    s.store.setString("animal", "cat");
    s.store.setDouble("animalAngle", 1.25);
    s.load();

    // No kind is given, so the stored one applies.
    const PlayerLook main = playerLookOf(s.settings, true);
    EXPECT_EQ(main.kind, PlayerKind::wood);
    EXPECT_TRUE(main.dark);
    EXPECT_FALSE(main.glow);  // stdGlow for every kind but dj
    EXPECT_EQ(main.modernBody, ModernBody::mint);
    EXPECT_EQ(main.lcd, LcdColor::blue);
    EXPECT_EQ(main.wood, WoodColor::green);
    EXPECT_EQ(main.djFinish, DjFinish::silver);
    EXPECT_FALSE(main.ring);  // wood is not in the ring set
    EXPECT_EQ(main.stdBody, StdBody::red);
    ASSERT_TRUE(main.glowColor);
    EXPECT_EQ(main.glowColor->rgba(), 0xFF112233u);
    EXPECT_EQ(main.animal, QStringLiteral("cat"));
    EXPECT_DOUBLE_EQ(main.animalAngle, 1.25);

    // The given kind replaces the setting; glow and ring follow the kind drawn.
    const struct {
        PlayerKind kind;
        bool glow, ring;
    } cases[] = {{PlayerKind::dj, true, true},
                 {PlayerKind::modern, false, true},
                 {PlayerKind::standard, false, false}};
    // djGlow is on and stdGlow off, so only dj glows. The ring set holds modern and dj, which
    // leaves standard with neither.
    for (const auto& c : cases) {
        const PlayerLook l = playerLookOf(s.settings, false, c.kind);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_FALSE(l.dark);
        EXPECT_EQ(l.glow, c.glow) << enumName(c.kind).toStdString();
        EXPECT_EQ(l.ring, c.ring) << enumName(c.kind).toStdString();
    }
}

TEST(PlayerLook, SpecialGlowCodesGiveNoColourAndEqualityCoversEveryField) {
    // These values are codes, not colours, so the look must leave its colour unset instead of
    // turning them into a QColor.
    for (qint64 code : {0, -1, -2}) {
        Loaded s;
        s.store.setInt("glowColor", code);
        s.load();
        EXPECT_FALSE(playerLookOf(s.settings, true).glowColor) << code;
    }
    Loaded s;
    s.load();
    const PlayerLook a = playerLookOf(s.settings, true);
    // Built separately from the same settings, so equality and hash have to depend on the
    // contents.
    const PlayerLook b = playerLookOf(s.settings, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    s.settings.setAnimalAngle(0.5, false);
    const PlayerLook c = playerLookOf(s.settings, true);
    EXPECT_NE(a, c);
    // Both come from the same settings here; the dark flag alone makes them differ.
    EXPECT_NE(playerLookOf(s.settings, false), c);
}

TEST(PlayerLook, MiniLook) {
    {
        // Same as the main player: equal by value whatever the mini keys hold.
        Loaded s;
        s.store.setString("npKind", "dj");
        s.store.setString("miniKind", "modern");
        s.store.setBool("miniSame", true);
        s.store.setString("miniModern", "pink");
        s.store.setString("miniDj", "white");
        s.load();
        // The stored mini kind is modern and the main one dj, so equality shows that the mini keys
        // were passed over.
        EXPECT_EQ(miniLookOf(s.settings, true), playerLookOf(s.settings, true));
    }
    {
        // Own kind, main colours where no mini colour is stored (or one names no value).
        Loaded s;
        s.store.setString("npKind", "standard");
        s.store.setString("miniKind", "modern");
        s.store.setBool("miniSame", false);
        s.store.setString("modernBody", "sky");
        s.store.setString("woodColor", "black");
        // This names no wood colour, so the main player's black is used, just as sky is used where
        // no mini body is stored.
        s.store.setString("miniWood", "teak");
        s.store.setString("miniLcd", "white");
        s.store.setStringList("ringKinds", {"modern"});
        s.load();
        const PlayerLook mini = miniLookOf(s.settings, false);
        EXPECT_EQ(mini.kind, PlayerKind::modern);
        EXPECT_EQ(mini.modernBody, ModernBody::sky);
        EXPECT_EQ(mini.wood, WoodColor::black);
        EXPECT_EQ(mini.lcd, LcdColor::white);
        // Follows the mini player's own kind: modern is in the ring set, the main player's
        // standard is not.
        EXPECT_TRUE(mini.ring);
        EXPECT_FALSE(mini.dark);
    }
}

TEST(PlayerLook, RightCutClipsOnlyRightOfTheBox) {
    // Only the right edge, at 250, is meant to cut. The other three sides lie 10000 away, so
    // shadows and glows reaching past the box on those sides survive.
    const QRectF r = RightCut::clipRect(250);
    EXPECT_EQ(r, QRectF(QPointF(-10000, -10000), QPointF(250, 10000)));
}

}  // namespace
}  // namespace orlun
