// Preset names: one-line form, reserved names, unique names and the move of the desktop's
// older preset list.

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/pref_store.h"
#include "settings/eq_names.h"
#include "settings/l10n.h"

namespace orlun {
namespace {

// Sets the language flag for one test and puts it back.
class LangFlag {
public:
    // The old flag is saved in the initialiser, before the body changes it; the other way round,
    // the destructor would put back the test's own value.
    explicit LangFlag(bool english) : _was(isEnglish()) { setEnglish(english); }
    // Runs also when a failed ASSERT leaves the test early, so the language does not leak into the
    // tests that follow.
    ~LangFlag() { setEnglish(_was); }

private:
    bool _was;
};

// Builds presets for tests where just the names count; the ten zero gains are filler.
QList<EqPreset> named(const QStringList& names) {
    QList<EqPreset> out;
    for (const QString& n : names) out.append(EqPreset(n, QList<double>(10, 0.0)));
    return out;
}

QString repeat(const QString& unit, int times) { return unit.repeated(times); }

TEST(OneLineEqName, CollapsesEveryKindOfWhiteSpace) {
    struct Case {
        QString in, out;
    };
    // The rows cover tabs, line ends, the ideographic space U+3000 and the no-break spaces U+00A0
    // and U+202F. A run counts as one, so "\r\n" gives a single space, and a name of nothing but
    // white space becomes empty.
    const Case cases[] = {
        {QStringLiteral("  My   EQ  "), QStringLiteral("My EQ")},
        {QStringLiteral("a\tb\nc\r\nd"), QStringLiteral("a b c d")},
        {QStringLiteral("\u3000ロック\u3000\u3000ポップ\u3000"), QStringLiteral("ロック ポップ")},
        {QStringLiteral("no\u00A0break\u202Fnarrow"), QStringLiteral("no break narrow")},
        {QStringLiteral(" \t\u3000 "), QString()},
        {QStringLiteral("Rock"), QStringLiteral("Rock")},
    };
    for (const Case& c : cases) EXPECT_EQ(oneLineEqName(c.in), c.out) << c.in.toStdString();
}

TEST(IsReservedEqName, BuiltInCustomOlderAndSaveNamesInBothLanguages) {
    struct Case {
        QString name;
        bool reserved;
    };
    // Names match whatever their case and outer white space, U+3000 included, but just as a whole:
    // "Flat!" and the cut-off "低音を" are free. An empty name is not reserved either.
    const Case cases[] = {
        {QStringLiteral("  FLAT  "), true},
        {QStringLiteral("Bass"), true},
        {QStringLiteral("vocal"), true},
        {QStringLiteral("TREBLE"), true},
        {QStringLiteral("Pop"), true},
        {QStringLiteral("custom"), true},
        {QStringLiteral("save"), true},
        {QStringLiteral("フラット"), true},
        {QStringLiteral("\u3000ポップ\u3000"), true},
        {QStringLiteral("カスタム"), true},
        {QStringLiteral("保存"), true},
        {QStringLiteral("自分の設定"), true},
        {QStringLiteral("低音を強く"), true},
        {QStringLiteral("高音を強く"), true},
        {QStringLiteral("Flat!"), false},
        {QStringLiteral("Storage"), false},  // the English of 保存 without the EQ context
        {QStringLiteral("Rock"), false},
        {QStringLiteral("低音を"), false},
        {QString(), false},
    };
    // The same table must hold under both flags: a Japanese name stays reserved in the English
    // interface and the other way round, so changing the language cannot make a preset clash.
    for (bool english : {false, true}) {
        const LangFlag flag(english);
        for (const Case& c : cases) {
            EXPECT_EQ(isReservedEqName(c.name), c.reserved)
                << c.name.toStdString() << " english=" << english;
            // The check has to leave the flag as it found it, or the next row would run in the
            // wrong language.
            EXPECT_EQ(isEnglish(), english) << "flag not restored";
        }
    }
}

TEST(UniqueEqName, CountersAndFallbacks) {
    // The expected fallback name in the blank rows is Japanese, so the flag is fixed here.
    const LangFlag flag(false);
    // 57 letters, two blanks and a "b" make exactly 60 units. The suffix "（2）" takes three, so the
    // cut at 57 removes both blanks and the "b" and leaves no gap before the bracket.
    const QString sixty = repeat(QStringLiteral("a"), 57) + QStringLiteral("  b");
    struct Case {
        const char* what;
        QString name;
        QStringList taken;
        // An entry equal to this name does not count as taken, so a preset can keep its own name.
        // The comparison is exact: with " Rock" in the list, "Rock" exempts nothing, and the
        // trimmed entry still clashes.
        std::optional<QString> except;
        QString expected;
    };
    // Counting starts at 2 and takes the first free number. The suffix is part of the 60 units:
    // "（2）" leaves 57 for the name and "（10）" leaves 56, so the base is cut again when the counter
    // grows. In the last row the bare name and the numbers 2 to 9 are taken, which gives 56
    // letters and "（10）".
    const Case cases[] = {
        {"free", QStringLiteral(" Rock "), {}, std::nullopt, QStringLiteral("Rock")},
        {"second", QStringLiteral("Rock"), {"Rock"}, std::nullopt, QStringLiteral("Rock（2）")},
        {"third",
         QStringLiteral("Rock"),
         {"Rock", "Rock（2）"},
         std::nullopt,
         QStringLiteral("Rock（3）")},
        {"gap is reused",
         QStringLiteral("Rock"),
         {"Rock", "Rock（3）"},
         std::nullopt,
         QStringLiteral("Rock（2）")},
        {"taken names are trimmed",
         QStringLiteral("Rock"),
         {"  Rock "},
         std::nullopt,
         QStringLiteral("Rock（2）")},
        {"case matters", QStringLiteral("rock"), {"Rock"}, std::nullopt, QStringLiteral("rock")},
        {"except frees its own name",
         QStringLiteral("Rock"),
         {"Rock", "Jazz"},
         QStringLiteral("Rock"),
         QStringLiteral("Rock")},
        {"except is exact, not trimmed",
         QStringLiteral("Rock"),
         {" Rock"},
         QStringLiteral("Rock"),
         QStringLiteral("Rock（2）")},
        {"blank", QStringLiteral(" \u3000 "), {}, std::nullopt, QStringLiteral("プリセット")},
        {"blank taken", QString(), {"プリセット"}, std::nullopt, QStringLiteral("プリセット（2）")},
        {"long is cut",
         repeat(QStringLiteral("x"), 70),
         {},
         std::nullopt,
         repeat(QStringLiteral("x"), 60)},
        {"sixty taken: 57 kept, trailing blanks dropped",
         sixty,
         {sixty},
         std::nullopt,
         repeat(QStringLiteral("a"), 57) + QStringLiteral("（2）")},
        {"two-digit counter",
         repeat(QStringLiteral("x"), 60),
         {repeat(QStringLiteral("x"), 60), repeat(QStringLiteral("x"), 57) + "（2）",
          repeat(QStringLiteral("x"), 57) + "（3）", repeat(QStringLiteral("x"), 57) + "（4）",
          repeat(QStringLiteral("x"), 57) + "（5）", repeat(QStringLiteral("x"), 57) + "（6）",
          repeat(QStringLiteral("x"), 57) + "（7）", repeat(QStringLiteral("x"), 57) + "（8）",
          repeat(QStringLiteral("x"), 57) + "（9）"},
         std::nullopt,
         repeat(QStringLiteral("x"), 56) + QStringLiteral("（10）")},
    };
    for (const Case& c : cases) {
        const QString got = uniqueEqName(c.name, named(c.taken), c.except);
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.toStdString();
        // The limit is in UTF-16 units, as QString counts them, and holds with the suffix
        // included.
        EXPECT_LE(got.size(), 60) << c.what;
    }
}

// Just the fallback word follows the language; the counter keeps its full-width brackets in
// English too.
TEST(UniqueEqName, BlankNameFollowsTheLanguageFlag) {
    const LangFlag flag(true);
    EXPECT_EQ(uniqueEqName(QString(), {}), QStringLiteral("Preset"));
    EXPECT_EQ(uniqueEqName(QString(), named({"Preset"})), QStringLiteral("Preset（2）"));
}

// A cut at 60 units must never split a surrogate pair: the name would hold a lone surrogate,
// which no UTF-8 text (the stored JSON) can carry.
TEST(UniqueEqName, NeverCutsASurrogatePair) {
    const QString emoji = QStringLiteral("🎵");  // two UTF-16 units
    // The lengths worked out below rest on two units per emoji, so the test stops here if that
    // does not hold.
    ASSERT_EQ(emoji.size(), 2);
    struct Case {
        const char* what;
        QString name;
        QStringList taken;
        QString expected;
    };
    // With 59 letters the emoji fills units 60 and 61. A cut at 60 would keep its first half, so
    // the whole pair goes and 59 units remain.
    const QString a59 = repeat(QStringLiteral("a"), 59);
    // 56 letters, an emoji and "zz" make 60 units. The counter leaves room for 57, which falls
    // inside the pair, so the base drops to 56. Likewise 30 emoji with a counter shrink to 28, as
    // 57 is odd and 56 units hold 28 pairs.
    const QString a56 = repeat(QStringLiteral("a"), 56);
    const Case cases[] = {
        {"cut at 60 lands inside the pair", a59 + emoji + QStringLiteral("z"), {}, a59},
        {"pair fits exactly",
         repeat(QStringLiteral("a"), 58) + emoji + QStringLiteral("z"),
         {},
         repeat(QStringLiteral("a"), 58) + emoji},
        {"cut at 57 lands inside the pair",
         a56 + emoji + QStringLiteral("zz"),
         {a56 + emoji + QStringLiteral("zz")},
         a56 + QStringLiteral("（2）")},
        {"all emoji", repeat(emoji, 40), {}, repeat(emoji, 30)},
        {"all emoji with counter",
         repeat(emoji, 30),
         {repeat(emoji, 30)},
         repeat(emoji, 28) + QStringLiteral("（2）")},
    };
    for (const Case& c : cases) {
        const QString got = uniqueEqName(c.name, named(c.taken));
        EXPECT_EQ(got, c.expected) << c.what;
        // Catches a half pair at the very end. In the rows with a counter it would sit before the
        // bracket, where the UTF-8 round trip finds it, because a lone surrogate does not come
        // back unchanged.
        EXPECT_FALSE(got.isEmpty() || got.back().isHighSurrogate()) << c.what;
        // Survives the trip through UTF-8 unchanged.
        EXPECT_EQ(QString::fromUtf8(got.toUtf8()), got) << c.what;
    }
}

class MoveDesktopEqPresets : public ::testing::Test {
protected:
    static QString arrayText(const char* json) { return QString::fromUtf8(json); }
    // Gives none when the key is absent. Results are compared as parsed JSON, so spacing in the
    // stored text does not matter.
    std::optional<Json> moved() const {
        const auto text = store.getString(QStringLiteral("eqPresets"));
        if (!text) return std::nullopt;
        return jsonParse(text->toUtf8());
    }
    MemoryPrefStore store;
};

TEST_F(MoveDesktopEqPresets, CleansAndUniquesNamesAndKeepsTheOlderKey) {
    const LangFlag flag(false);
    // Eight entries that give five presets. The one with a text gain, the one without a name and
    // the bare 7 are dropped, while an empty name is kept and gets the fallback.
    const QString older = arrayText(R"([{"name":"Flat","gains":[1,2]},)"
                                    R"({"name":"  My   EQ ","gains":[0.5]},)"
                                    R"({"name":"","gains":[]},)"
                                    R"({"name":"My EQ","gains":[1,2,3,4,5,6,7,8,9,10,11,12]},)"
                                    R"({"name":"Broken","gains":["x"]},)"
                                    R"({"name":"Broken","gains":[3]},)"
                                    R"({"gains":[4]},)"
                                    R"(7])");
    store.setString(QStringLiteral("win.eqPresets"), older);
    moveDesktopEqPresets(store);

    const auto out = moved();
    ASSERT_TRUE(out);
    // "Flat" is reserved and so gets a counter even as the first entry; the second "My EQ" clashes
    // with the cleaned first one. Gain lists pass through at their own length, be it none, two or
    // twelve.
    const Json expected =
        Json::parse(R"([{"name":"Flat（2）","gains":[1,2]},)"
                    R"({"name":"My EQ","gains":[0.5]},)"
                    R"({"name":"プリセット","gains":[]},)"
                    R"({"name":"My EQ（2）","gains":[1,2,3,4,5,6,7,8,9,10,11,12]},)"
                    // the first Broken failed on its gains but its name stays given
                    R"({"name":"Broken（2）","gains":[3]}])");
    EXPECT_EQ(*out, expected);
    // The older key keeps its text unchanged after the move.
    EXPECT_EQ(store.getString(QStringLiteral("win.eqPresets")), older);
}

TEST_F(MoveDesktopEqPresets, EnglishFallbackName) {
    const LangFlag flag(true);
    store.setString(QStringLiteral("win.eqPresets"), arrayText(R"([{"name":" ","gains":[]}])"));
    moveDesktopEqPresets(store);
    const auto out = moved();
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[0]["name"], "Preset");
}

// The move is due just when the older key holds a JSON array and the current key does not exist. A
// current list that is empty still counts as existing, so presets the user has deleted do not come
// back.
TEST_F(MoveDesktopEqPresets, WritesNothingWhenNotDue) {
    struct Case {
        const char* what;
        std::optional<const char*> older;
        std::optional<const char*> current;
    };
    const Case cases[] = {
        {"no older key", std::nullopt, std::nullopt},
        {"current key exists", R"([{"name":"A","gains":[]}])", "[]"},
        {"older key malformed", R"([{"name":"A")", std::nullopt},
        {"older key not an array", R"({"name":"A","gains":[]})", std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryPrefStore s;
        if (c.older) s.setString(QStringLiteral("win.eqPresets"), QString::fromUtf8(*c.older));
        if (c.current) s.setString(QStringLiteral("eqPresets"), QString::fromUtf8(*c.current));
        // Taken after the row's own set-up writes, so the comparison sees just what the move does.
        const int writesBefore = s.writes();
        moveDesktopEqPresets(s);
        // The write count also shows a rewrite of the same text, which the comparison of the value
        // below could not.
        EXPECT_EQ(s.writes(), writesBefore) << c.what;
        EXPECT_EQ(s.getString(QStringLiteral("eqPresets")),
                  c.current ? std::optional<QString>(QString::fromUtf8(*c.current)) : std::nullopt)
            << c.what;
    }
}

}  // namespace
}  // namespace orlun
