/*
 * Pins down when two paths count as the same key. Each case compares a path's local and foreign
 * key with the expected text, and the later checks compare keys with one another.
 */
#include <gtest/gtest.h>

#include "core/path_key.h"

using namespace orlun;

TEST(PathKey, LocalKeysKeepCaseAndBackslashForeignKeysUnifySeparators) {
    struct Case {
        const char* in;
        const char* local;
        const char* foreign;
    } cases[] = {
        {"/Music/Song.mp3", "/Music/Song.mp3", "/Music/Song.mp3"},
        {"C:\\Music\\A.flac", "C:\\Music\\A.flac", "C:/Music/A.flac"},
        {"/m/a\\b.mp3", "/m/a\\b.mp3", "/m/a/b.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.local)) << c.in;
        EXPECT_EQ(foreignPathKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.foreign)) << c.in;
    }
    EXPECT_NE(pathKey("/Music/A.mp3"), pathKey("/music/a.mp3"));
    // On the local side a backslash can be part of a file name, so these are two different files.
    EXPECT_NE(pathKey("/m/a\\b.mp3"), pathKey("/m/a/b.mp3"));
}

TEST(PathKey, NfcFoldsDecomposedKana) {
    const QString decomposed = QString::fromUtf8("/m/\u30CF\u309A.mp3");  // ハ + combining ゜
    const QString composed = QString::fromUtf8("/m/\u30D1.mp3");           // パ
    // The plain key keeps the two spellings apart; the NFC key joins U+30CF and U+309A into U+30D1
    // and so meets the composed path.
    EXPECT_NE(pathKey(decomposed), pathKey(composed));
    EXPECT_EQ(pathKeyNfc(decomposed), pathKey(composed));
}
