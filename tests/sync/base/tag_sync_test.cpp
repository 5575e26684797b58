// The tag editor's views of a sync record and the edit description of a tag edit.

#include "sync/base/file_tags.h"
#include "sync/base/tag_sync.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using Names = std::set<QString>;

// A field given a null TagValue counts as cleared, and one given a value counts as edited. The
// sets hold the names used in the sync record, not the enum names, so trackNo comes out as
// "trackNumber". A field with no place in the record is dropped from both sets, whether it was set
// or cleared.
TEST(TagSync, EditDescriptionSplitsSetAndClearedSyncFields) {
    const TagValues values{{TagField::title, QStringLiteral("New")},
                           {TagField::trackNo, qint64(3)},
                           {TagField::genre, TagValue{}},
                           {TagField::discTotal, TagValue{}},
                           {TagField::lyrics, QStringLiteral("la la")},
                           {TagField::art, QByteArray("png")}};
    const TagEditDescription edit = syncEditOf(values);
    EXPECT_EQ(edit.edited, (Names{"title", "trackNumber"}));
    EXPECT_EQ(edit.cleared, (Names{"genre", "discTotal"}));
    // Lyrics and artwork are no sync fields.
    EXPECT_EQ(syncEditOf(TagValues{{TagField::lyrics, TagValue{}}, {TagField::art, QByteArray("x")}}),
              TagEditDescription{});
}

TEST(TagSync, RecordTagsLeaveOutFileNameTitlesBlanksAndZeros) {
    struct Case {
        const char* name;
        Json title;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a real title", "Blue Song", true},
        {"the file name with its extension", "Track 01.mp3", false},
        {"the file name without it, with blanks", "  Track 01 ", false},
        {"a blank title", "   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync::Track track;
        track.id = QStringLiteral("t");
        // Each remaining field shows one rule. The title is compared with the part of relPath
        // after the last separator, here "Track 01.mp3". Year 0 and disc number -1 yield no value,
        // while track number 4 does. The null genre yields no value either, but its "cleared."
        // flag still reports it as cleared, and composer is reported from its flag although the
        // record has no composer entry at all.
        track.fields = Json{{"title", c.title}, {"relPath", "Artist\\Album/Track 01.mp3"},
                            {"artist", " Band "}, {"year", 0}, {"trackNumber", 4},
                            {"discNumber", -1}, {"genre", nullptr}, {"cleared.genre", true},
                            {"cleared.composer", true}};
        const SyncRecordTags tags = recordTagsOf(track);
        TagValues expected;
        // Only the first case keeps its title; in the others the title must be absent, not present
        // with an empty value.
        if (c.kept) expected.set(TagField::title, toQ(c.title.get<std::string>()));
        expected.set(TagField::artist, QStringLiteral(" Band "));  // as stored
        expected.set(TagField::trackNo, qint64(4));
        EXPECT_EQ(tags.values, expected);
        EXPECT_EQ(tags.cleared, (QSet<TagField>{TagField::genre, TagField::composer}));
    }
}

TEST(TagSync, RecordFixesNameWhatTheRecordWouldChange) {
    SyncRecordTags record;
    record.values = TagValues{{TagField::title, QStringLiteral("Title")},
                              {TagField::artist, QStringLiteral("Band")},
                              {TagField::year, qint64(2001)},
                              {TagField::album, QStringLiteral("Record")}};
    // Of these three only genre becomes a fix, because the file still holds "Rock". The discNo
    // entry is already null in the file, and composer is excluded by the last argument of the call
    // below.
    record.cleared = {TagField::genre, TagField::composer, TagField::discNo};
    const TagValues current{{TagField::title, QStringLiteral("  Title ")},  // equal when trimmed
                            {TagField::artist, QStringLiteral("Other")},
                            {TagField::year, qint64(1999)},
                            {TagField::genre, QStringLiteral("Rock")},
                            {TagField::discNo, TagValue{}}};  // cleared already
    // The last argument names fields to leave alone. Album is in it, so the record's "Record" is
    // not offered although the file has no album; without that exclusion it would be a difference
    // like artist and year.
    const TagValues fixes = recordFixesOf(current, record, {TagField::album, TagField::composer});
    EXPECT_EQ(fixes, (TagValues{{TagField::artist, QStringLiteral("Band")},
                                {TagField::year, qint64(2001)},
                                {TagField::genre, TagValue{}}}));
    // With no record there is nothing to compare against, so the file's own tags never count as
    // differences.
    EXPECT_TRUE(recordFixesOf(current, std::nullopt, {}).empty());
}

TEST(TagSync, FileTagsCompleteATrackInfo) {
    sync::TrackInfo info{};
    info.title.emplace(QStringLiteral("T"));
    info.fileHash = QStringLiteral("f1:x");
    const TagValues tags{{TagField::albumArtist, QStringLiteral("  AA ")},
                         {TagField::composer, QStringLiteral("   ")},
                         {TagField::year, qint64(1999)},
                         {TagField::trackNo, qint64(0)},
                         {TagField::discTotal, qint64(2)},
                         {TagField::title, QStringLiteral("ignored")}};
    // The first brace list holds the cleared names and the second the edited ones; swapping them
    // would still compile. Text tags are trimmed, and a blank text or a zero number leaves the
    // field unset. The title comes from the TrackInfo, not from the tags.
    const sync::TrackInfo out = withFileTags(info, tags, TagEditDescription{{"genre"}, {"year"}});
    EXPECT_EQ(out.albumArtist, QStringLiteral("AA"));
    EXPECT_EQ(out.composer, std::nullopt);
    EXPECT_EQ(out.genre, std::nullopt);
    EXPECT_EQ(out.year, 1999);
    EXPECT_EQ(out.trackNumber, std::nullopt);
    EXPECT_EQ(out.discTotal, 2);
    EXPECT_EQ(out.title, QStringLiteral("T"));
    EXPECT_EQ(out.fileHash, QStringLiteral("f1:x"));
    EXPECT_EQ(out.clearedTags, (Names{"genre"}));
    EXPECT_EQ(out.editedTags, (Names{"year"}));
    // The input is the filled result from above, so this shows that missing tags reset the earlier
    // values and do not merely leave them. The edit lists are reset too: clearedTags becomes an
    // empty set, while editedTags becomes nullopt, which is distinct from an empty set.
    const sync::TrackInfo plain = withFileTags(out, std::nullopt);
    EXPECT_EQ(plain.albumArtist, std::nullopt);
    EXPECT_EQ(plain.year, std::nullopt);
    EXPECT_TRUE(plain.clearedTags.empty());
    EXPECT_EQ(plain.editedTags, std::nullopt);
}

}  // namespace
}  // namespace orlun
