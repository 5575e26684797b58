// The texts of a device's selection page in both languages and its width rule.

#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "ui/sync/sync_selection_texts.h"

namespace orlun::test {
namespace {

// Pins the exact wording of the selection page in English and Japanese, and the width the summary
// gets beside the list. The wording comes from free functions that follow the language last passed
// to setEnglish, so each text test holds a Lang for its whole body: its constructor picks the
// language before the first call and its destructor puts English back when the test ends. The
// width test compares plain numbers and needs no Lang.
struct Lang {
    explicit Lang(bool english) { setEnglish(english); }
    // English is set here whatever was active before, so a Lang nested in a Japanese one would
    // leave the outer scope in English.
    ~Lang() { setEnglish(true); }
};

TEST(SyncSelectionTexts, English) {
    Lang en(true);
    EXPECT_EQ(syncCommas(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(syncCommas(999), QStringLiteral("999"));
    EXPECT_EQ(syncSelectionTitle(true, QStringLiteral("Studio")), QStringLiteral("Songs to send to Studio"));
    EXPECT_EQ(syncSelectionTitle(false, QStringLiteral("Pixel")), QStringLiteral("Songs to sync with Pixel"));
    EXPECT_EQ(syncChosenCount(1), QStringLiteral("1 song"));
    EXPECT_EQ(syncChosenCount(12345), QStringLiteral("12,345 songs"));
    EXPECT_EQ(syncChosenBytes(1048576, 1), QStringLiteral("1 MB · 1 playlist"));
    // Sizes count in steps of 1024: 1610612736 is 1.5 × 1024 × 1024 × 1024, hence 1.5 GB.
    // Gigabytes keep one decimal even when it is zero, as the 3.0 GB below shows, while 1048576
    // bytes read as 1 MB.
    EXPECT_EQ(syncLibraryShare(2000, 1610612736), QStringLiteral("of 2,000 songs (1.5 GB)"));
    EXPECT_EQ(syncFreeSpace(3 * 1073741824LL, QDateTime::currentDateTimeUtc()), QStringLiteral("Free on phone: 3.0 GB"));
    // The second argument is the number left out, so 10 songs with 3 excluded give 7 / 10. With
    // the flag false the exclusions are not shown and the total stands alone, as in the next line.
    EXPECT_EQ(syncPlaylistCount(10, 3, true), QStringLiteral("7 / 10 songs"));
    EXPECT_EQ(syncPlaylistCount(1, 1, false), QStringLiteral("1 song"));
    // Unlike the playlist count above, the first number is the chosen count itself and is printed
    // unchanged.
    EXPECT_EQ(syncGroupCount(3, 10), QStringLiteral("3 / 10"));
    EXPECT_EQ(syncMoreRows(1), QStringLiteral("1 more"));
    EXPECT_EQ(syncRemovalTitle(1), QStringLiteral("1 song will no longer sync to the phone"));
    EXPECT_EQ(syncRemovalBody(1), QStringLiteral("After saving, 1 song will stop syncing to the phone at its next "
                                                 "sync. The phone asks whether to delete or keep it (songs on other "
                                                 "devices and songs added on the phone stay)."));
    EXPECT_TRUE(syncRemovalBody(2).contains(QStringLiteral("keep them (")));
    EXPECT_EQ(syncSavedNote(false, true), QStringLiteral("Saved. It reaches the phone on its next sync"));
    EXPECT_EQ(syncSavedNote(true, true), QStringLiteral("Saved. It applies from the next sync"));
    EXPECT_EQ(syncSavedNote(true, false), QStringLiteral("Nothing changed"));
    EXPECT_EQ(syncSelectionNotes(true, QStringLiteral("Studio"), true).size(), 2);
    EXPECT_EQ(syncSelectionNotes(true, QStringLiteral("Studio"), false).last(),
              QStringLiteral("Studio does not keep this PC's songs, so no song files are sent"));
    EXPECT_EQ(syncSelectionNotes(false, QStringLiteral("Pixel"), false).first(),
              QStringLiteral("It reaches the phone on its next sync"));
    EXPECT_EQ(syncNoteBullet(), QStringLiteral("• "));
}

TEST(SyncSelectionTexts, Japanese) {
    Lang ja(false);
    EXPECT_EQ(syncSelectionTitle(true, QStringLiteral("Studio")), QStringLiteral("Studio に送信する曲"));
    EXPECT_EQ(syncSelectionTitle(false, QStringLiteral("Pixel")), QStringLiteral("Pixel と同期する曲"));
    EXPECT_EQ(syncChosenCount(12345), QStringLiteral("12,345 曲"));
    EXPECT_EQ(syncChosenBytes(1048576, 2), QStringLiteral("1 MB · プレイリスト 2 個"));
    EXPECT_EQ(syncLibraryShare(2000, 1048576), QStringLiteral("ライブラリ 2,000 曲（1 MB）のうち"));
    // The text holds the time of day of the reading, which differs from run to run, so only its
    // start and its end are compared.
    EXPECT_TRUE(syncFreeSpace(1048576, QDateTime::currentDateTimeUtc())
                    .startsWith(QStringLiteral("スマホの空き容量: 1 MB（今日 ")));
    EXPECT_TRUE(syncFreeSpace(1048576, QDateTime::currentDateTimeUtc()).endsWith(QStringLiteral(" 時点）")));
    EXPECT_EQ(syncPlaylistCount(10, 3, true), QStringLiteral("7 / 10 曲"));
    EXPECT_EQ(syncGroupCount(3, 10), QStringLiteral("3 / 10 曲"));
    EXPECT_EQ(syncMoreRows(12), QStringLiteral("ほか 12 件（絞り込んでください）"));
    EXPECT_EQ(syncRemovalTitle(4), QStringLiteral("スマホの 4 曲が同期する曲から外れます"));
    EXPECT_EQ(syncSavedNote(false, true), QStringLiteral("保存しました。次回このスマホが同期したときに反映されます"));
    EXPECT_EQ(syncSavedNote(false, false), QStringLiteral("変更はありません"));
    EXPECT_EQ(syncNoteBullet(), QStringLiteral("・"));
}

TEST(SyncSelectionTexts, SummaryStandsBesideFromNineHundred) {
    EXPECT_FALSE(syncSummaryWidth(899));
    // The width is 30% of the page: 900 gives 270. Below 900 the optional is empty, and an empty
    // optional never equals a number, so this line also proves that a value is there.
    EXPECT_EQ(syncSummaryWidth(900), 270.0);
    EXPECT_NEAR(*syncSummaryWidth(933), 279.9, 1e-9);
    // 30% of 934 would be 280.2, so this is the first whole width at which the cap of 280 takes
    // hold. At 933 the share is 279.9, still under it.
    EXPECT_EQ(syncSummaryWidth(934), 280.0);
    EXPECT_EQ(syncSummaryWidth(1400), 280.0);
}

}  // namespace
}  // namespace orlun::test
