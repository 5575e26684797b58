/*
 * Checks how a Japanese key with optional placeholders becomes text in either language, and how
 * the language is chosen. A key is looked up, its {name} parts are filled, and in English the
 * words after a 1 are then turned into the singular. The language is one switch shared by the
 * whole process, so the tests that change it hold a guard that puts the old value back.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "settings/english_table.h"
#include "settings/l10n.h"

using namespace orlun;

namespace {
// Restores the language when the test's scope ends, also when a failed ASSERT returns early.
struct LangGuard {
    bool was = isEnglish();
    ~LangGuard() { setEnglish(was); }
};
}  // namespace

TEST(Localisation, TextsInBothLanguages) {
    LangGuard guard;
    // Text after "@" tells apart keys that look the same and is never shown: "保存@EQ" gives "Save"
    // while "保存" gives "Storage". A key without an entry is shown as it is, minus that suffix. The
    // singular depends on the filled-in text, so the string "1" works like the number, and 11
    // stays plural.
    struct Case {
        const char* key;
        TrArgs args;
        const char* ja;
        const char* en;
    } cases[] = {
        {"{n} 曲", {{"n", 1}}, "1 曲", "1 song"},
        {"{n} 曲", {{"n", 2}}, "2 曲", "2 songs"},
        {"{n} 曲", {{"n", 11}}, "11 曲", "11 songs"},
        {"{n} 曲", {{"n", QStringLiteral("1")}}, "1 曲", "1 song"},
        {"保存@EQ", {}, "保存", "Save"},
        {"保存", {}, "保存", "Storage"},
        {"白@色", {}, "白", "White"},
        {"日本語", {}, "日本語", "日本語"},
        {"English", {}, "English", "English"},
        {"削除", {}, "削除", "Remove"},
        {"消す", {}, "消す", "Remove"},
        {"・", {}, "・", " / "},
        {"表にない言葉@文脈", {}, "表にない言葉", "表にない言葉"},
        {"{n} 曲はこの端末に見つかりませんでした", {{"n", 1}}, "1 曲はこの端末に見つかりませんでした",
         "1 song wasn't found on this device"},
        {"インターネット上の曲 {n} 件はインポートしません", {{"n", 1}},
         "インターネット上の曲 1 件はインポートしません", "1 internet stream was skipped"},
        {"{n} 曲外す", {{"n", 1}}, "1 曲外す", "1 song removed"},
        {"読み込めませんでした: {path}（{e}）", {{"path", "/a.mp3"}, {"e", "EIO"}},
         "読み込めませんでした: /a.mp3（EIO）", "Couldn't load: /a.mp3 (EIO)"},
        // Values are applied in order: an earlier value holding a later name is filled too.
        {"{a}-{b}", {{"a", "{b}"}, {"b", "x"}}, "x-x", "x-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        setEnglish(false);
        EXPECT_EQ(dtKey(QString::fromUtf8(c.key), c.args), QString::fromUtf8(c.ja));
        setEnglish(true);
        EXPECT_EQ(dtKey(QString::fromUtf8(c.key), c.args), QString::fromUtf8(c.en));
        // dualText takes no arguments, so only rows without values can be compared.
        if (c.args.empty()) {
            // Both languages at once, whatever the switch says.
            const DualText both = dualText(QString::fromUtf8(c.key));
            EXPECT_EQ(both.ja, QString::fromUtf8(c.ja));
            EXPECT_EQ(both.en, QString::fromUtf8(c.en));
        }
    }
}

TEST(Localisation, SingularFixUpRespectsWordBoundariesAndCase) {
    LangGuard guard;
    setEnglish(true);
    // Not in the table: the Japanese key is shown, but the fix-up still runs in English.
    EXPECT_EQ(dtKey("{n} songs, {n} playlists, {n} Songs, {n} songsters", {{"n", 1}}),
              "1 song, 1 playlist, 1 Songs, 1 songsters");
    // The verb follows its own count: "are" becomes "is" after the 1 but stays after the 3.
    EXPECT_EQ(dtKey("{n} songs are here, {m} songs are there", {{"n", 1}, {"m", 3}}),
              "1 song is here, 3 songs are there");
}

TEST(Localisation, ApplyLangFollowsTheSettingAndTheDesktopLanguage) {
    LangGuard guard;
    struct Case {
        AppLang lang;
        const char* system;
        // Only AppLang::system looks at the desktop language, and there everything but "ja" means
        // English.
        bool english;
    } cases[] = {
        {AppLang::system, "fr", true}, {AppLang::system, "ja", false}, {AppLang::system, "en", true},
        {AppLang::ja, "fr", false},    {AppLang::ja, "en", false},     {AppLang::en, "ja", true},
    };
    for (const auto& c : cases) {
        applyLang(c.lang, QString::fromUtf8(c.system));
        EXPECT_EQ(isEnglish(), c.english) << appLangName(c.lang).toStdString() << " " << c.system;
    }
    // An unknown stored name falls back to following the desktop.
    EXPECT_EQ(appLangFromName("nonsense"), AppLang::system);
    EXPECT_EQ(appLangFromName(appLangName(AppLang::en)), AppLang::en);
}

TEST(Localisation, TableKeysAreUniqueAndPlaceholdersMatch) {
    const auto& table = englishTable();
    EXPECT_GE(table.size(), 250);
    static const QRegularExpression ph(QStringLiteral("\\{[a-z]+\\}"));
    for (auto it = table.begin(); it != table.end(); ++it) {
        QStringList inKey, inText;
        for (auto m = ph.globalMatch(it.key()); m.hasNext();) inKey << m.next().captured();
        for (auto m = ph.globalMatch(it.value()); m.hasNext();) inText << m.next().captured();
        // Sorting comes first because a translation may reorder its placeholders, and because it
        // gives both lists the same order. Duplicates are dropped since a text may use one value
        // twice.
        inKey.sort();
        inText.sort();
        inKey.removeDuplicates();
        inText.removeDuplicates();
        EXPECT_EQ(inKey, inText) << it.key().toStdString();
    }
}
