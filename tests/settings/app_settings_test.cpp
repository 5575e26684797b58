// The settings store: defaults, older stored forms, unknown names, setters and the
// equaliser's timed save and presets.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/pref_store.h"
#include "settings/app_settings.h"

namespace orlun {
namespace {

// Counts changed() signals.
struct ChangeCounter {
    // Connecting to a bare lambda gives Qt no receiver whose death would end the connection, and
    // the lambda holds this. The counter must therefore stay at one address and cut the connection
    // itself when it goes.
    explicit ChangeCounter(Observable& s)
        : connection(QObject::connect(&s, &Observable::changed, [this] { ++count; })) {}
    // Some tests create a new counter in each pass of a loop over one settings object. Without
    // this disconnect, the next changed() would increment the count of a counter that no longer
    // exists.
    ~ChangeCounter() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    int count = 0;
};

// Tests share one store and one clock per fixture. Calling loaded() again builds a second settings
// object from the same store, which is how a test tells a stored value from one that lives only in
// the first object's fields.
class AppSettingsTest : public ::testing::Test {
protected:
    // A fresh settings object loaded from `store`.
    std::unique_ptr<AppSettings> loaded() {
        // The constructor takes just the clock, and load() supplies the store. Setters such as
        // setGapless() throw until load() has run, so the helper does both before handing the
        // object out.
        auto s = std::make_unique<AppSettings>(clock);
        s->load(store);
        return s;
    }
    // Time moves when a test calls advance(), so the 400 ms save delay can be checked to the
    // millisecond without sleeping.
    ManualClock clock;
    MemoryPrefStore store;
};

TEST_F(AppSettingsTest, EmptyStoreGivesTheDefaults) {
    const auto s = loaded();
    EXPECT_EQ(s->themeMode(), ThemeMode::system);
    EXPECT_EQ(s->lang(), AppLang::system);
    EXPECT_EQ(s->npKind(), PlayerKind::standard);
    EXPECT_TRUE(s->stdGlow());
    EXPECT_TRUE(s->djGlow());
    EXPECT_EQ(s->modernBody(), ModernBody::yellow);
    EXPECT_EQ(s->stdBody(), StdBody::auto_);
    EXPECT_EQ(s->lcdColor(), LcdColor::warm);
    EXPECT_EQ(s->woodColor(), WoodColor::oak);
    EXPECT_EQ(s->djFinish(), DjFinish::black);
    // With no stored list the ring holds these five kinds in this order; PlayerKind::none is not
    // among them. The ring tests further down start from this order.
    EXPECT_EQ(s->ringKinds(),
              (QList<PlayerKind>{PlayerKind::standard, PlayerKind::modern, PlayerKind::wood,
                                 PlayerKind::dj, PlayerKind::jacket}));
    EXPECT_EQ(s->animal(), QString());
    EXPECT_EQ(s->shownAnimal(), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("animal")), QString());  // written back
    EXPECT_EQ(s->animalAngle(), 0.0);
    EXPECT_EQ(s->glowColorCode(), 0);
    EXPECT_EQ(s->btnColorCode(), 0);
    EXPECT_EQ(s->keepScreen(), KeepScreen::off);
    EXPECT_TRUE(s->gapless());
    EXPECT_EQ(s->spinMode(), SpinMode::seek);
    EXPECT_EQ(s->miniKind(), PlayerKind::standard);
    EXPECT_TRUE(s->miniSame());
    EXPECT_EQ(s->miniStd(), std::nullopt);
    EXPECT_FALSE(s->miniZoom());
    EXPECT_FALSE(s->pipAuto());
    EXPECT_FALSE(s->importChosen());
    EXPECT_TRUE(s->excludedFolders().isEmpty());
    EXPECT_EQ(s->trackAnimal(), std::nullopt);
    // equaliser
    EXPECT_EQ(s->eq(), EqSettings::flat());
    EXPECT_EQ(s->eqPreset(), QStringLiteral("フラット"));
    EXPECT_EQ(s->eqCustom(), std::nullopt);
    EXPECT_TRUE(s->eqPresets().isEmpty());
}

// Covers the state between construction and load(). The ring list is still empty here, while
// loading an empty store fills it with five kinds.
TEST_F(AppSettingsTest, ConstructorDefaultsBeforeLoad) {
    AppSettings s(clock);
    EXPECT_FALSE(s.isLoaded());
    EXPECT_TRUE(s.ringKinds().isEmpty());
    EXPECT_TRUE(s.miniSame());
    EXPECT_TRUE(s.gapless());
    EXPECT_EQ(s.eq(), EqSettings::flat());
    // The setter has to refuse before it touches the field: after the throw gapless still reads
    // true, so memory and store cannot drift apart.
    EXPECT_THROW(s.setGapless(false), StateError);
    EXPECT_TRUE(s.gapless());
}

// A preference file as older versions left it loads to the current values, and load's two
// writes reach the file.
TEST(AppSettingsFile, OlderFormsLoadToCurrentValues) {
    // Declared first so that the folder outlives both stores that use the file inside it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        // The inner block closes the file, which flushes its buffer, before FilePrefStore opens
        // the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({
            "npPlayer": "acrylic",
            "miniStyle": "wood",
            "glowColor": 4281716968,
            "btnColor": 4281716968,
            "animal": "dog",
            "animalAngle": 1.25,
            "stickers": ["star"],
            "keepScreen": "always",
            "keepScreenOn": true,
            "eqPreset": "低音を強く",
            "eq": "{\"gains\":[1,2,3]}",
            "eqCustom": ["1","2","3","4","5","6","7","8","9"],
            "eqPresets": "[{\"name\":\"Rock\",\"gains\":[1,2]}, {\"name\":null,\"gains\":[]}]",
            "ringKinds": ["wood", "bogus", "wood"],
            "excludedFolders": ["/m/x", "/m/x", "/m/Y"],
            "themeMode": "dark",
            "lang": "en",
            "gapless": false,
            "spinMode": "scratch"
        })");
    }
    ManualClock clock;
    {
        FilePrefStore store(path);
        AppSettings s(clock);
        s.load(store);
        // No "npKind" is stored, so the older "npPlayer" decides, and its "acrylic" stands for
        // today's dj. In the same way "miniStyle" supplies wood for the mini view.
        EXPECT_EQ(s.npKind(), PlayerKind::dj);
        EXPECT_EQ(s.miniKind(), PlayerKind::wood);
        EXPECT_TRUE(s.miniSame());  // "miniKind" itself is missing
        // The stored code 4281716968 is read as 0, meaning no colour, for both colour keys. Other
        // opaque codes are kept, as 0xFF336699 is in the ColourCodes test.
        EXPECT_EQ(s.glowColorCode(), 0);
        EXPECT_EQ(s.glowColor(), std::nullopt);
        EXPECT_EQ(s.btnColorCode(), 0);
        // "dog" is translated to "shiba" in memory, while the file keeps the old word, as the
        // reread below confirms. The translation therefore has to work again on every load.
        EXPECT_EQ(s.animal(), QStringLiteral("shiba"));
        EXPECT_EQ(s.shownAnimal(), QStringLiteral("shiba"));
        EXPECT_EQ(s.animalAngle(), 1.25);
        // "always" is not a KeepScreen name, so the older boolean "keepScreenOn" is consulted, and
        // true becomes playing.
        EXPECT_EQ(s.keepScreen(), KeepScreen::playing);
        EXPECT_EQ(s.eqPreset(), QStringLiteral("低音"));
        // The stored text has three gains and neither "enabled" nor "preamp". Loading takes
        // enabled as true and the preamp as 0, and the bands without a value are 0.
        EXPECT_EQ(s.eq(), EqSettings::fromGains(true, 0, {1, 2, 3}));
        EXPECT_EQ(s.eqCustom(), std::nullopt);  // nine entries are ignored
        // Of the two stored presets the one with a null name is dropped. Rock is kept and its two
        // gains are filled up with zeros to ten bands.
        ASSERT_EQ(s.eqPresets().size(), 1);
        EXPECT_EQ(s.eqPresets()[0],
                  EqPreset(QStringLiteral("Rock"), {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
        // From wood, bogus, wood the unknown name is skipped and the repeated one is kept once,
        // which leaves a single entry.
        EXPECT_EQ(s.ringKinds(), QList<PlayerKind>{PlayerKind::wood});
        EXPECT_EQ(s.excludedFolders(),
                  (QSet<QString>{QStringLiteral("/m/x"), QStringLiteral("/m/Y")}));
        EXPECT_EQ(s.themeMode(), ThemeMode::dark);
        EXPECT_EQ(s.lang(), AppLang::en);
        EXPECT_FALSE(s.gapless());
        EXPECT_EQ(s.spinMode(), SpinMode::scratch);
    }
    // A new store reads the path after the first store and its settings are gone, so these checks
    // see what reached the file and not values held in memory.
    FilePrefStore reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("stickers")));
    EXPECT_EQ(reread.getString(QStringLiteral("animal")), QStringLiteral("dog"));  // kept as stored
    EXPECT_EQ(reread.getString(QStringLiteral("eqPreset")), QStringLiteral("低音を強く"));
}

TEST_F(AppSettingsTest, OlderKindTable) {
    struct Case {
        // An empty optional means the key is not written at all, which is a different case from a
        // stored but unknown name.
        std::optional<const char*> stored;
        PlayerKind np;  // "none" becomes standard
        PlayerKind mini;
    };
    // The older keys have their own vocabulary. "modern" and "jacket" are also names of current
    // kinds, yet here they give standard; just "acrylic", "dj" and "wood" lead to another kind.
    // Reading these keys with the current name table would break those two rows.
    const Case cases[] = {
        {std::nullopt, PlayerKind::standard, PlayerKind::standard},
        {"standard", PlayerKind::standard, PlayerKind::standard},
        {"auto", PlayerKind::standard, PlayerKind::standard},
        {"modern", PlayerKind::standard, PlayerKind::standard},
        {"glow", PlayerKind::standard, PlayerKind::standard},
        {"night", PlayerKind::standard, PlayerKind::standard},
        {"acrylic", PlayerKind::dj, PlayerKind::dj},
        {"dj", PlayerKind::dj, PlayerKind::dj},
        {"wood", PlayerKind::wood, PlayerKind::wood},
        {"none", PlayerKind::standard, PlayerKind::standard},
        {"jacket", PlayerKind::standard, PlayerKind::standard},
    };
    for (const Case& c : cases) {
        // Each row gets its own store, because loading can write to the store and a key left by
        // one row would change the next.
        MemoryPrefStore s;
        if (c.stored) {
            s.setString(QStringLiteral("npPlayer"), QString::fromLatin1(*c.stored));
            s.setString(QStringLiteral("miniStyle"), QString::fromLatin1(*c.stored));
        }
        AppSettings settings(clock);
        settings.load(s);
        const char* what = c.stored.value_or("(missing)");
        EXPECT_EQ(settings.npKind(), c.np) << what;
        EXPECT_EQ(settings.miniKind(), c.mini) << what;
        // With "miniKind" missing the mini view follows the main player.
        EXPECT_TRUE(settings.miniSame()) << what;
    }
}

TEST_F(AppSettingsTest, MiniKindAndMiniSame) {
    struct Case {
        const char* what;
        std::optional<const char*> miniKind;
        // Empty means that "miniSame" is not stored, so the loader has to derive it from
        // "miniKind".
        std::optional<bool> miniSame;
        PlayerKind kind;
        bool same;
    };
    // A stored "miniSame" wins. Without it the mini view follows the main player when "miniKind"
    // is missing or "none", and is independent for other names. That includes the unknown "disco",
    // which reads as standard but still gives same = false.
    const Case cases[] = {
        {"none loads as standard, same", "none", std::nullopt, PlayerKind::standard, true},
        {"none with stored same=false", "none", false, PlayerKind::standard, false},
        {"wood, not same", "wood", std::nullopt, PlayerKind::wood, false},
        {"wood with stored same", "wood", true, PlayerKind::wood, true},
        {"foreign name reads standard", "disco", std::nullopt, PlayerKind::standard, false},
        {"missing", std::nullopt, std::nullopt, PlayerKind::standard, true},
        {"missing, stored same=false", std::nullopt, false, PlayerKind::standard, false},
    };
    for (const Case& c : cases) {
        MemoryPrefStore s;
        if (c.miniKind) s.setString(QStringLiteral("miniKind"), QString::fromLatin1(*c.miniKind));
        if (c.miniSame) s.setBool(QStringLiteral("miniSame"), *c.miniSame);
        AppSettings settings(clock);
        settings.load(s);
        EXPECT_EQ(settings.miniKind(), c.kind) << c.what;
        EXPECT_EQ(settings.miniSame(), c.same) << c.what;
    }
}

TEST_F(AppSettingsTest, UnknownEnumerationNamesReadAsTheDefault) {
    // The getters return different types, so each row hides its comparison behind a predicate. For
    // the mini looks the default is an empty optional and not a particular value.
    struct Case {
        const char* key;
        std::function<bool(const AppSettings&)> isDefault;
    };
    const Case cases[] = {
        {"themeMode", [](const AppSettings& s) { return s.themeMode() == ThemeMode::system; }},
        {"lang", [](const AppSettings& s) { return s.lang() == AppLang::system; }},
        {"npKind", [](const AppSettings& s) { return s.npKind() == PlayerKind::standard; }},
        {"modernBody", [](const AppSettings& s) { return s.modernBody() == ModernBody::yellow; }},
        {"stdBody", [](const AppSettings& s) { return s.stdBody() == StdBody::auto_; }},
        {"lcdColor", [](const AppSettings& s) { return s.lcdColor() == LcdColor::warm; }},
        {"woodColor", [](const AppSettings& s) { return s.woodColor() == WoodColor::oak; }},
        {"djFinish", [](const AppSettings& s) { return s.djFinish() == DjFinish::black; }},
        {"keepScreen", [](const AppSettings& s) { return s.keepScreen() == KeepScreen::off; }},
        {"spinMode", [](const AppSettings& s) { return s.spinMode() == SpinMode::seek; }},
        {"miniStd", [](const AppSettings& s) { return !s.miniStd(); }},
        {"miniModern", [](const AppSettings& s) { return !s.miniModern(); }},
        {"miniLcd", [](const AppSettings& s) { return !s.miniLcd(); }},
        {"miniWood", [](const AppSettings& s) { return !s.miniWood(); }},
        {"miniDj", [](const AppSettings& s) { return !s.miniDj(); }},
    };
    // A different case, an empty string, an index and names that no value has.
    for (const char* foreign : {"Dark", "", "AUTO", "1", "teal", "dog"}) {
        // Each of the six foreign names is tried on each of the 15 keys. "Dark" on themeMode shows
        // that case matters: a lenient match would give dark where system is expected. "1" would
        // expose a loader that accepts an index.
        for (const Case& c : cases) {
            MemoryPrefStore s;
            s.setString(QString::fromLatin1(c.key), QString::fromLatin1(foreign));
            AppSettings settings(clock);
            settings.load(s);
            EXPECT_TRUE(c.isDefault(settings)) << c.key << " = \"" << foreign << "\"";
        }
    }
}

TEST_F(AppSettingsTest, KeepScreenFallsBackToTheOlderBool) {
    struct Case {
        std::optional<const char*> keepScreen;
        std::optional<bool> keepScreenOn;
        KeepScreen expected;
    };
    // A known "keepScreen" name wins over the boolean, so "off" with true stays off. A missing or
    // unknown name hands the decision to the boolean: "sometimes" with true gives playing, and no
    // boolean either gives off.
    const Case cases[] = {
        {std::nullopt, std::nullopt, KeepScreen::off}, {std::nullopt, true, KeepScreen::playing},
        {std::nullopt, false, KeepScreen::off},        {"sometimes", true, KeepScreen::playing},
        {"player", true, KeepScreen::player},          {"off", true, KeepScreen::off},
    };
    for (const Case& c : cases) {
        MemoryPrefStore s;
        if (c.keepScreen)
            s.setString(QStringLiteral("keepScreen"), QString::fromLatin1(*c.keepScreen));
        if (c.keepScreenOn) s.setBool(QStringLiteral("keepScreenOn"), *c.keepScreenOn);
        AppSettings settings(clock);
        settings.load(s);
        EXPECT_EQ(settings.keepScreen(), c.expected) << c.keepScreen.value_or("-");
    }
}

// Every value of every enumeration survives a setter and a new load: the stored names match.
TEST_F(AppSettingsTest, EveryEnumerationValueRoundTrips) {
    auto s = loaded();
    // The setter acts on the long-lived object and the getter on a newly loaded one, so the value
    // has to pass through its stored text. The parameters are auto because the enum, the setter
    // and the getter differ from call to call.
    auto check = [&](auto values, auto set, auto get, const char* key) {
        for (auto v : values) {
            set(*s, v);
            auto again = loaded();
            EXPECT_EQ(get(*again), v) << key << " " << enumName(v).toStdString();
            // Compares the raw text as well. A loader and a setter that agreed on a different
            // spelling would pass the check above but not this one.
            EXPECT_EQ(store.getString(QString::fromLatin1(key)), enumName(v)) << key;
        }
    };
    check(
        enumValues<ThemeMode>(), [](AppSettings& a, ThemeMode v) { a.setThemeMode(v); },
        [](const AppSettings& a) { return a.themeMode(); }, "themeMode");
    check(
        enumValues<AppLang>(), [](AppSettings& a, AppLang v) { a.setLang(v); },
        [](const AppSettings& a) { return a.lang(); }, "lang");
    check(
        enumValues<ModernBody>(), [](AppSettings& a, ModernBody v) { a.setModernBody(v); },
        [](const AppSettings& a) { return a.modernBody(); }, "modernBody");
    check(
        enumValues<StdBody>(), [](AppSettings& a, StdBody v) { a.setStdBody(v); },
        [](const AppSettings& a) { return a.stdBody(); }, "stdBody");
    check(
        enumValues<LcdColor>(), [](AppSettings& a, LcdColor v) { a.setLcdColor(v); },
        [](const AppSettings& a) { return a.lcdColor(); }, "lcdColor");
    check(
        enumValues<WoodColor>(), [](AppSettings& a, WoodColor v) { a.setWoodColor(v); },
        [](const AppSettings& a) { return a.woodColor(); }, "woodColor");
    check(
        enumValues<DjFinish>(), [](AppSettings& a, DjFinish v) { a.setDjFinish(v); },
        [](const AppSettings& a) { return a.djFinish(); }, "djFinish");
    check(
        enumValues<KeepScreen>(), [](AppSettings& a, KeepScreen v) { a.setKeepScreen(v); },
        [](const AppSettings& a) { return a.keepScreen(); }, "keepScreen");
    check(
        enumValues<SpinMode>(), [](AppSettings& a, SpinMode v) { a.setSpinMode(v); },
        [](const AppSettings& a) { return a.spinMode(); }, "spinMode");
    // PlayerKind has its own loop because none cannot come back: a stored "none" is loaded as
    // standard.
    for (PlayerKind v : enumValues<PlayerKind>()) {
        if (v == PlayerKind::none) continue;  // none loads as standard
        s->setNpKind(v);
        EXPECT_EQ(loaded()->npKind(), v) << enumName(v).toStdString();
    }
    // The enumerator has a trailing underscore because auto is a C++ keyword; the stored name must
    // not have it.
    EXPECT_EQ(enumName(StdBody::auto_), QStringLiteral("auto"));
}

TEST_F(AppSettingsTest, EachSetterWritesItsKeyAndNotifiesOnce) {
    auto s = loaded();
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> act;
        std::function<bool(const PrefStore&)> stored;
    };
    // The returned lambda copies two pointers, not the texts. That works because the rows pass
    // string literals, which live as long as the program.
    const auto str = [](const char* key, const char* value) {
        return [=](const PrefStore& p) {
            return p.getString(QString::fromLatin1(key)) == QString::fromLatin1(value);
        };
    };
    const auto boolean = [](const char* key, bool value) {
        return [=](const PrefStore& p) { return p.getBool(QString::fromLatin1(key)) == value; };
    };
    // The rows run in order on one settings object and one store, so a row starts from what the
    // earlier ones left. "keepScreenOn false" follows "keepScreenOn true", which is why the mode
    // ends as off after the loop.
    const Case cases[] = {
        {"themeMode", [](AppSettings& a) { a.setThemeMode(ThemeMode::light); },
         str("themeMode", "light")},
        {"lang", [](AppSettings& a) { a.setLang(AppLang::ja); }, str("lang", "ja")},
        {"npKind", [](AppSettings& a) { a.setNpKind(PlayerKind::jacket); },
         str("npKind", "jacket")},
        {"stdGlow", [](AppSettings& a) { a.setStdGlow(false); }, boolean("stdGlow", false)},
        {"djGlow", [](AppSettings& a) { a.setDjGlow(false); }, boolean("djGlow", false)},
        {"glowColor", [](AppSettings& a) { a.setGlowColor(4294901760); },
         [](const PrefStore& p) { return p.getInt(QStringLiteral("glowColor")) == 4294901760; }},
        {"btnColor", [](AppSettings& a) { a.setBtnColor(-1); },
         [](const PrefStore& p) { return p.getInt(QStringLiteral("btnColor")) == -1; }},
        {"stdBody", [](AppSettings& a) { a.setStdBody(StdBody::silver); },
         str("stdBody", "silver")},
        {"keepScreenOn true", [](AppSettings& a) { a.setKeepScreenOn(true); },
         str("keepScreen", "playing")},
        {"keepScreenOn false", [](AppSettings& a) { a.setKeepScreenOn(false); },
         str("keepScreen", "off")},
        {"importChosen", [](AppSettings& a) { a.setImportChosen(); },
         boolean("importChosen", true)},
        {"gapless", [](AppSettings& a) { a.setGapless(false); }, boolean("gapless", false)},
        {"animal", [](AppSettings& a) { a.setAnimal(QStringLiteral("duck")); },
         str("animal", "duck")},
        {"animal random", [](AppSettings& a) { a.setAnimal(QStringLiteral("random")); },
         str("animal", "random")},
        {"animalAngle", [](AppSettings& a) { a.setAnimalAngle(2.5); },
         [](const PrefStore& p) { return p.getDouble(QStringLiteral("animalAngle")) == 2.5; }},
        {"ring", [](AppSettings& a) { a.setRing(PlayerKind::modern, false); },
         [](const PrefStore& p) {
             // Switching modern off takes it out of the five default kinds and leaves the other
             // four in their order.
             return p.getStringList(QStringLiteral("ringKinds")) ==
                    QStringList{"standard", "wood", "dj", "jacket"};
         }},
    };
    for (const Case& c : cases) {
        // A new counter per row starts at zero, so a setter that notified twice, or a composite
        // one such as setKeepScreenOn(), shows up under its own row.
        ChangeCounter changes(*s);
        c.act(*s);
        EXPECT_EQ(changes.count, 1) << c.what;
        EXPECT_TRUE(c.stored(store)) << c.what;
    }
    EXPECT_EQ(s->keepScreen(), KeepScreen::off);
    // 4294901760 is above the largest signed 32-bit number, so the code has to stay 64 bits wide
    // on its way through setter, field and store.
    EXPECT_EQ(s->glowColorCode(), 4294901760);
}

TEST_F(AppSettingsTest, RingKindSwitchedOffAndOnMovesToTheEnd) {
    auto s = loaded();
    s->setRing(PlayerKind::standard, false);
    // Removing standard leaves modern, wood, dj, jacket, and switching it on appends it. The
    // former first place is not restored.
    s->setRing(PlayerKind::standard, true);
    EXPECT_EQ(store.getStringList(QStringLiteral("ringKinds")),
              (QStringList{"modern", "wood", "dj", "jacket", "standard"}));
    s->setRing(PlayerKind::dj, true);  // already on: moves to the end too
    // In modern, wood, dj, jacket, standard the third entry moves to the end, and it must not
    // appear twice.
    EXPECT_EQ(loaded()->ringKinds(),
              (QList<PlayerKind>{PlayerKind::modern, PlayerKind::wood, PlayerKind::jacket,
                                 PlayerKind::standard, PlayerKind::dj}));
}

TEST_F(AppSettingsTest, AnimalAngleDragStoresOnlyAtTheEnd) {
    auto s = loaded();
    ChangeCounter changes(*s);
    // With false as second argument the angle changes and listeners are told, but nothing is
    // stored. A drag can then call this for each movement without a write each time.
    s->setAnimalAngle(0.5, false);
    s->setAnimalAngle(0.75, false);
    EXPECT_EQ(s->animalAngle(), 0.75);
    EXPECT_FALSE(store.contains(QStringLiteral("animalAngle")));
    // Leaving out the second argument stores the angle, which is the call that ends a drag.
    s->setAnimalAngle(1.0);
    EXPECT_EQ(store.getDouble(QStringLiteral("animalAngle")), 1.0);
    // One notification for each of the three calls, whether or not it stored.
    EXPECT_EQ(changes.count, 3);
}

TEST_F(AppSettingsTest, RandomAnimalShowsCatUntilThePickThenPicksAnotherEachTime) {
    // Seeded before loaded(), since the animal is read from the store during load().
    store.setString(QStringLiteral("animal"), QStringLiteral("random"));
    auto s = loaded();
    // "random" is a choice and not an animal, so until the first pick there is no track animal and
    // the cat stands in.
    EXPECT_EQ(s->shownAnimal(), QStringLiteral("cat"));

    ChangeCounter changes(*s);
    QSet<QString> seen;
    std::optional<QString> last;
    for (int i = 0; i < 400; ++i) {
        s->pickTrackAnimal();
        ASSERT_TRUE(s->trackAnimal());
        EXPECT_TRUE(animalKindIds().contains(*s->trackAnimal()));
        // On the first pass last is empty, so the check passes with any pick. From then on it
        // compares two neighbouring picks.
        EXPECT_NE(s->trackAnimal(), last) << "a new pick repeated the previous one";
        EXPECT_EQ(s->shownAnimal(), s->trackAnimal());
        last = s->trackAnimal();
        seen.insert(*last);
    }
    EXPECT_EQ(changes.count, 400);
    // The picks are random, so 400 rounds make a miss practically impossible: if the other seven
    // kinds are equally likely each time, a given kind stays out with a chance of about (6/7) to
    // the power of 399.
    EXPECT_EQ(seen.size(), 8);  // every kind gets picked
}

TEST_F(AppSettingsTest, ColourCodes) {
    struct Case {
        // Must be 64 bits wide. 0xFF336699 is 4281558681, which a signed 32-bit number would turn
        // negative, and negative codes mean no colour.
        qint64 code;
        std::optional<QColor> colour;
    };
    // Zero and the negative codes give no colour. 0x00000001 is a colour all the same, with blue 1
    // and alpha 0, so a fully transparent code must not be mistaken for a missing one.
    const Case cases[] = {
        {0, std::nullopt},
        {-1, std::nullopt},
        {-2, std::nullopt},
        {0xFF336699, QColor(0x33, 0x66, 0x99, 0xFF)},
        {0x80FF0000, QColor(0xFF, 0, 0, 0x80)},
        {0x00000001, QColor(0, 0, 1, 0)},
    };
    auto s = loaded();
    for (const Case& c : cases) {
        s->setGlowColor(c.code);
        s->setBtnColor(c.code);
        EXPECT_EQ(s->glowColor(), c.colour) << c.code;
        EXPECT_EQ(s->btnColor(), c.colour) << c.code;
        EXPECT_EQ(s->btnColorOn(true), c.colour) << c.code;
        EXPECT_EQ(s->btnColorOn(false), c.colour) << c.code;
        // The code is stored as given, even when it yields no colour: -2 comes back as -2 and is
        // not folded into 0.
        EXPECT_EQ(loaded()->glowColorCode(), c.code);
    }
    // Channels are the code's 8-bit fields.
    s->setGlowColor(0x80336699);
    // The code reads as alpha, red, green, blue from the highest byte down, so 0x80336699 splits
    // into 80, 33, 66 and 99. Swapping alpha to the end would fail on each line here.
    EXPECT_EQ(s->glowColor()->alpha(), 0x80);
    EXPECT_EQ(s->glowColor()->red(), 0x33);
    EXPECT_EQ(s->glowColor()->green(), 0x66);
    EXPECT_EQ(s->glowColor()->blue(), 0x99);
}

// ---- equaliser ----

TEST_F(AppSettingsTest, ThreeEqChangesWithin400msGiveOneWrite) {
    auto s = loaded();
    // Loading has already written to the store, so the baseline is taken afterwards and the test
    // counts the writes of the equaliser alone.
    const int writesBefore = store.writes();
    ChangeCounter changes(*s);

    // The empty second argument clears the preset name. The next two calls leave the argument out,
    // which keeps the name as it is, so the empty name is what gets saved.
    s->setEq(EqSettings::fromGains(true, 0, {1}), QString());
    clock.advance(150);
    s->setEq(EqSettings::fromGains(true, 0, {2}));
    clock.advance(399);  // 549 ms after the first change, 399 after the second
    // Each change restarts the 400 ms wait. The changes come at 0, 150 and 549 ms, so the save is
    // due at 949 ms and not at 400.
    s->setEq(EqSettings::fromGains(true, -1.5, {3}));
    EXPECT_EQ(changes.count, 3);  // listeners hear every change at once
    EXPECT_EQ(store.writes(), writesBefore);

    // The clock now stands at 948 ms, one short of the due time, and the store must still be
    // untouched.
    clock.advance(399);
    EXPECT_EQ(store.writes(), writesBefore);
    EXPECT_FALSE(store.contains(QStringLiteral("eq")));
    clock.advance(1);
    EXPECT_EQ(store.writes(), writesBefore + 2);  // "eq" and "eqPreset", once each
    EXPECT_EQ(store.getString(QStringLiteral("eq")),
              QStringLiteral("{\"enabled\":true,\"preamp\":-1.5,"
                             "\"gains\":[3.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]}"));
    EXPECT_EQ(store.getString(QStringLiteral("eqPreset")), QString());
    // The custom gains are written along with the rest when they exist; here the custom preset was
    // never chosen, so the key stays absent.
    EXPECT_FALSE(store.contains(QStringLiteral("eqCustom")));

    // The timer fires once per burst of changes. A repeating timer would add writes during these
    // five seconds.
    clock.advance(5000);
    EXPECT_EQ(store.writes(), writesBefore + 2);
    EXPECT_EQ(loaded()->eq(), EqSettings::fromGains(true, -1.5, {3}));
}

TEST_F(AppSettingsTest, FlushWritesAPendingEqSaveAtOnce) {
    auto s = loaded();
    s->setEq(EqSettings::flat().withPreampDb(2));
    EXPECT_TRUE(s->eqSavePending());
    s->flushEq();
    EXPECT_FALSE(s->eqSavePending());
    EXPECT_EQ(loaded()->eq().preampDb(), 2);
    const int writes = store.writes();
    // Flushing must also cancel the timer; otherwise the same values would be written a second
    // time 400 ms after the change.
    clock.advance(1000);
    EXPECT_EQ(store.writes(), writes);
}

TEST_F(AppSettingsTest, EqLoading) {
    struct Case {
        const char* what;
        // Fills the store before load(), because the equaliser state is read there.
        std::function<void(PrefStore&)> seed;
        EqSettings eq;
        QString preset;
        std::optional<QList<double>> custom;
    };
    const QList<double> g123{1, 2, 3, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"gains only",
         [](PrefStore& p) { p.setString(QStringLiteral("eq"), R"({"gains":[1,2,3]})"); },
         EqSettings::fromGains(true, 0, g123), QStringLiteral("フラット"), std::nullopt},
        {"no gains keeps flat",
         [](PrefStore& p) {
             // Without "gains" the whole entry is ignored, including its enabled and preamp
             // values: the result is plain flat, not a disabled equaliser at -3 dB.
             p.setString(QStringLiteral("eq"), R"({"enabled":false,"preamp":-3})");
         },
         EqSettings::flat(), QStringLiteral("フラット"), std::nullopt},
        {"not JSON keeps flat", [](PrefStore& p) { p.setString(QStringLiteral("eq"), "{{"); },
         EqSettings::flat(), QStringLiteral("フラット"), std::nullopt},
        {"older preset name",
         [](PrefStore& p) {
             p.setString(QStringLiteral("eqPreset"), QStringLiteral("高音を強く"));
         },
         EqSettings::flat(), QStringLiteral("高音"), std::nullopt},
        {"custom without custom gains takes the band gains",
         [](PrefStore& p) {
             p.setString(QStringLiteral("eq"), R"({"gains":[1,2,3]})");
             // An older name of the custom preset, which loads as the current one. Since no
             // "eqCustom" is stored, the custom gains are taken from the loaded bands 1, 2, 3.
             p.setString(QStringLiteral("eqPreset"), QStringLiteral("自分の設定"));
         },
         EqSettings::fromGains(true, 0, g123), QStringLiteral("カスタム"), g123},
        {"custom gains with a bad entry",
         [](PrefStore& p) {
             // The list has the required ten entries, so it is accepted, and the unreadable "x"
             // counts as 0 in its place. Dropping it would shift the later bands.
             p.setStringList(QStringLiteral("eqCustom"),
                             {"6.0", "-2.5", "x", "0", "0", "0", "0", "0", "0", "12"});
         },
         EqSettings::flat(), QStringLiteral("フラット"),
         QList<double>{6, -2.5, 0, 0, 0, 0, 0, 0, 0, 12}},
        {"nine custom entries are ignored",
         [](PrefStore& p) {
             // A custom list of the wrong length is ignored as a whole, unlike the gains in "eq",
             // where a short list is filled up with zeros.
             p.setStringList(QStringLiteral("eqCustom"), QStringList(9, QStringLiteral("1")));
         },
         EqSettings::flat(), QStringLiteral("フラット"), std::nullopt},
        {"empty chosen name stays empty",
         [](PrefStore& p) { p.setString(QStringLiteral("eqPreset"), QString()); },
         EqSettings::flat(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryPrefStore p;
        c.seed(p);
        AppSettings s(clock);
        s.load(p);
        EXPECT_EQ(s.eq(), c.eq) << c.what;
        EXPECT_EQ(s.eqPreset(), c.preset) << c.what;
        EXPECT_EQ(s.eqCustom(), c.custom) << c.what;
    }
}

TEST_F(AppSettingsTest, CustomPresetWithoutStoredGainsIsWrittenByTheNextTimedSave) {
    store.setString(QStringLiteral("eq"), R"({"gains":[1,2,3]})");
    store.setString(QStringLiteral("eqPreset"), QStringLiteral("カスタム"));
    // Loading derives the custom gains from the bands in memory. They reach the store with the
    // next timed save.
    auto s = loaded();
    // Only the preamp changes, yet the save must include "eqCustom" with the bands 1, 2, 3,
    // because the custom preset is chosen.
    s->setEq(s->eq().withPreampDb(-2));
    clock.advance(400);
    EXPECT_EQ(store.getStringList(QStringLiteral("eqCustom")),
              (QStringList{"1.0", "2.0", "3.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"}));
}

TEST_F(AppSettingsTest, CustomGainsFollowEveryChangeWhileCustomIsChosen) {
    auto s = loaded();
    s->setEq(EqSettings::fromGains(true, 0, {4.5}), QStringLiteral("カスタム"));
    EXPECT_EQ(s->eqCustom(), (QList<double>{4.5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // No preset name is passed, so the custom preset stays chosen and its gains follow the new
    // bands.
    s->setEq(EqSettings::fromGains(true, 0, {-1}));
    EXPECT_EQ(s->eqCustom(), (QList<double>{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Another preset leaves the custom gains where they were.
    s->setEq(EqSettings::fromGains(true, 0, {6, 5, 4, 2}), QStringLiteral("低音"));
    // The bands are now 6, 5, 4, 2 but the custom gains keep -1 from the last change made while
    // custom was chosen. This is what lets a user return to them after trying a preset.
    EXPECT_EQ(s->eqCustom(), (QList<double>{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    clock.advance(400);
    EXPECT_EQ(loaded()->eqCustom(), (QList<double>{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AppSettingsTest, SavingANameThreeTimesCounts) {
    auto s = loaded();
    s->setEq(EqSettings::fromGains(true, 0, {1, 2}), QString());
    // The name is trimmed before it is compared and stored, and the answer is the name really
    // used, which callers need since it can differ from the one they passed.
    EXPECT_EQ(s->saveEqPreset(QStringLiteral(" Rock ")), QStringLiteral("Rock"));
    EXPECT_EQ(s->saveEqPreset(QStringLiteral("Rock")), QStringLiteral("Rock（2）"));
    // The counter starts at 2 and moves on until the name is free: "Rock" and "Rock（2）" are taken,
    // so the third save gets 3. The brackets are full-width characters and belong to the stored
    // name.
    EXPECT_EQ(s->saveEqPreset(QStringLiteral("Rock")), QStringLiteral("Rock（3）"));
    EXPECT_EQ(s->eqPreset(), QStringLiteral("Rock（3）"));
    // Both written at once, before the timer.
    EXPECT_EQ(store.getString(QStringLiteral("eqPreset")), QStringLiteral("Rock（3）"));
    // The clock has not moved, so the three presets seen here were stored by saveEqPreset() itself
    // and not by the timed save.
    const auto again = loaded();
    ASSERT_EQ(again->eqPresets().size(), 3);
    EXPECT_EQ(again->eqPresets()[1],
              EqPreset(QStringLiteral("Rock（2）"), {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AppSettingsTest, UpdateReplacesGainsInPlace) {
    auto s = loaded();
    s->saveEqPreset(QStringLiteral("A"));
    s->saveEqPreset(QStringLiteral("B"));
    // Makes the current bands differ from the flat gains saved in A and B, and clears the choice,
    // so that both effects of the update can be seen.
    s->setEq(EqSettings::fromGains(true, 0, {9}), QString());
    ChangeCounter changes(*s);
    // An unknown name is refused without a notification and without becoming the chosen preset.
    EXPECT_FALSE(s->updateEqPreset(QStringLiteral("Missing")));
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(s->eqPreset(), QString());

    // The update takes the current bands, keeps A in first place and makes it the chosen preset.
    EXPECT_TRUE(s->updateEqPreset(QStringLiteral("A")));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(s->eqPreset(), QStringLiteral("A"));
    const auto again = loaded();
    EXPECT_EQ(again->eqPresets()[0], EqPreset(QStringLiteral("A"), {9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(again->eqPresets()[1].name(), QStringLiteral("B"));
    EXPECT_EQ(again->eqPreset(), QStringLiteral("A"));
}

TEST_F(AppSettingsTest, Rename) {
    struct Case {
        const char* what;
        QStringList presets;
        QString chosen;
        QString from, to;
        // The name the preset ends up with, or empty when the rename is refused because the preset
        // is missing or the new name is blank.
        std::optional<QString> answer;
        QStringList after;
        QString chosenAfter;
    };
    const Case cases[] = {
        {"plain",
         {"Rock", "Jazz"},
         "Jazz",
         "Rock",
         "Metal",
         QStringLiteral("Metal"),
         {"Metal", "Jazz"},
         "Jazz"},
        {"chosen follows",
         {"Rock"},
         "Rock",
         "Rock",
         "Metal",
         QStringLiteral("Metal"),
         {"Metal"},
         "Metal"},
        {"to a taken name gets a counter",
         {"Rock", "Jazz"},
         "",
         "Jazz",
         " Rock ",
         QStringLiteral("Rock（2）"),
         {"Rock", "Rock（2）"},
         ""},
        {"Rock（2） to Rock while Rock exists changes nothing",
         {"Rock", "Rock（2）"},
         "Rock",
         "Rock（2）",
         "Rock",
         QStringLiteral("Rock（2）"),
         {"Rock", "Rock（2）"},
         "Rock"},
        {"to the chosen but deleted name clears the choice",
         {"Rock"},
         "Gone",
         "Rock",
         "Gone",
         QStringLiteral("Gone"),
         {"Gone"},
         ""},
        {"missing preset", {"Rock"}, "Rock", "Jazz", "Metal", std::nullopt, {"Rock"}, "Rock"},
        {"blank new name", {"Rock"}, "Rock", "Rock", " \u3000 ", std::nullopt, {"Rock"}, "Rock"},
    };
    for (const Case& c : cases) {
        // Declared before the settings, which keep using the store after load(); locals are
        // destroyed in reverse order, so the store goes last.
        MemoryPrefStore p;
        AppSettings s(clock);
        s.load(p);
        for (const QString& n : c.presets) s.saveEqPreset(n);
        // Saving chooses the preset just saved, so the row's choice is set afterwards. This also
        // allows a name that no preset has, such as "Gone". It starts the timed save, but the
        // clock stands still here, so later writes come from the rename.
        s.setEq(s.eq(), c.chosen);
        const int writes = p.writes();
        ChangeCounter changes(s);

        // The new name is trimmed first, including the ideographic space U+3000, so " Rock "
        // collides with Rock and a name of spaces counts as blank.
        EXPECT_EQ(s.renameEqPreset(c.from, c.to), c.answer) << c.what;
        QStringList names;
        for (const EqPreset& e : s.eqPresets()) names.append(e.name());
        EXPECT_EQ(names, c.after) << c.what;
        // The choice follows a renamed preset. If the chosen name belongs to no preset and another
        // preset is renamed to it, the choice is cleared; otherwise that preset would look chosen
        // although its gains were not applied.
        EXPECT_EQ(s.eqPreset(), c.chosenAfter) << c.what;

        // An answer equal to the old name also means no change. For "Rock（2）" to "Rock", Rock is
        // taken and the first free name, leaving the preset itself out of the count, is "Rock（2）"
        // again.
        const bool changed = c.answer && *c.answer != c.from;
        EXPECT_EQ(changes.count, changed ? 1 : 0) << c.what;
        if (changed) {
            // "eqPresets" and "eqPreset" written at once.
            EXPECT_EQ(p.getString(QStringLiteral("eqPreset")), c.chosenAfter) << c.what;
            AppSettings reread(clock);
            reread.load(p);
            EXPECT_EQ(reread.eqPresets(), s.eqPresets()) << c.what;
        } else {
            EXPECT_EQ(p.writes(), writes) << c.what;
        }
    }
}

TEST_F(AppSettingsTest, DeletingTheChosenPresetKeepsItsName) {
    auto s = loaded();
    s->saveEqPreset(QStringLiteral("Rock"));
    s->saveEqPreset(QStringLiteral("Jazz"));
    s->saveEqPreset(QStringLiteral("Rock"));  // Rock（2）
    // The last save made "Rock（2）" the chosen preset, so Rock is chosen explicitly before it is
    // deleted.
    s->setEq(s->eq(), QStringLiteral("Rock"));
    ChangeCounter changes(*s);
    // Matches the exact name, so "Rock（2）" stays, without being renumbered. The chosen name now
    // points to no preset, the state that the "Gone" row of the Rename test covers.
    s->deleteEqPreset(QStringLiteral("Rock"));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(s->eqPreset(), QStringLiteral("Rock"));
    const auto again = loaded();
    ASSERT_EQ(again->eqPresets().size(), 2);
    EXPECT_EQ(again->eqPresets()[0].name(), QStringLiteral("Jazz"));
    EXPECT_EQ(again->eqPresets()[1].name(), QStringLiteral("Rock（2）"));
}

// Unlike setGapless(), the preset operations work before load(): they change the list in memory
// and return their usual answers, with no store to write to.
TEST(AppSettingsUnloaded, EqOperationsBeforeLoadWriteNothingAndDoNotThrow) {
    ManualClock clock;
    AppSettings s(clock);
    EXPECT_EQ(s.saveEqPreset(QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_TRUE(s.updateEqPreset(QStringLiteral("A")));
    EXPECT_EQ(s.renameEqPreset(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("B"));
    s.deleteEqPreset(QStringLiteral("B"));
    // Passes the 400 ms delay, so a timed save left by the calls above would run here and must
    // cope with having no store.
    clock.advance(1000);
    EXPECT_TRUE(s.eqPresets().isEmpty());
}

TEST_F(AppSettingsTest, PendingEqSaveDiesWithTheSettings) {
    {
        // The settings object lives just in this block and is destroyed while its save is still
        // waiting.
        auto s = loaded();
        s->setEq(EqSettings::flat().withEnabled(false));
    }
    // The destructor has to cancel the timer, because the clock outlives the settings and would
    // otherwise call back into freed memory.
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(1000);  // nothing fires into a destroyed object
    // The waiting change is dropped, not written on destruction. Code that must keep it has to
    // call flushEq() first.
    EXPECT_FALSE(store.contains(QStringLiteral("eq")));
}

}  // namespace
}  // namespace orlun
