/*
 * Runs byte strings through the tag reader from memory and compares the result with a wanted
 * TagInfo field by field. A field that a case's callback leaves alone must come back at its
 * default, so stray values fail as well as missing ones.
 */
#pragma once
// Table runner for tag reader tests: each case edits a default TagInfo into the expected
// answer for its bytes.

#include "core/byte_source.h"
#include "tags/tag_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <ostream>

// Has to be in the global namespace, where QString lives, for gtest to find it by
// argument-dependent lookup.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orlun::testbytes {

struct TagCase {
    const char* name;
    QByteArray bytes;
    std::function<void(TagInfo&)> expect;
    bool withArt = false;
};

inline TagInfo readBytes(const QByteArray& bytes, bool withArt = false) {
    MemoryByteSource src(bytes);
    return readTags(src, withArt);
}

inline void expectSameInfo(const TagInfo& got, const TagInfo& want, const char* name) {
    EXPECT_EQ(got.title, want.title) << name;
    EXPECT_EQ(got.artist, want.artist) << name;
    EXPECT_EQ(got.album, want.album) << name;
    EXPECT_EQ(got.albumArtist, want.albumArtist) << name;
    EXPECT_EQ(got.track, want.track) << name;
    EXPECT_EQ(got.year, want.year) << name;
    EXPECT_EQ(got.durationMs, want.durationMs) << name;
    EXPECT_EQ(got.mime, want.mime) << name;
    EXPECT_EQ(got.sampleRate, want.sampleRate) << name;
    EXPECT_EQ(got.art.has_value(), want.art.has_value()) << name;
    // A picture on one side only has already failed above; the guard avoids dereferencing an empty
    // optional.
    if (got.art && want.art) {
        EXPECT_EQ(*got.art, *want.art) << name;
    }
}

inline void runTagCases(const std::vector<TagCase>& cases) {
    for (const TagCase& c : cases) {
        TagInfo want;
        c.expect(want);
        expectSameInfo(readBytes(c.bytes, c.withArt), want, c.name);
    }
}

}  // namespace orlun::testbytes
