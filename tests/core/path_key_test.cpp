#include <gtest/gtest.h>

#include "core/path_key.h"

using namespace orlun;

TEST(PathKey, KeepsCaseAndUnifiesSeparators) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/Music/Song.mp3", "/Music/Song.mp3"},
        {"C:\\Music\\A.flac", "C:/Music/A.flac"},
        {"/music/song.mp3", "/music/song.mp3"},
    };
    for (const auto& c : cases) EXPECT_EQ(pathKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    EXPECT_NE(pathKey("/Music/A.mp3"), pathKey("/music/a.mp3"));
}

TEST(PathKey, NfcFoldsDecomposedKana) {
    const QString decomposed = QString::fromUtf8("/m/\u30CF\u309A.mp3");  // ハ + combining ゜
    const QString composed = QString::fromUtf8("/m/\u30D1.mp3");           // パ
    EXPECT_NE(pathKey(decomposed), pathKey(composed));
    EXPECT_EQ(pathKeyNfc(decomposed), pathKey(composed));
}
