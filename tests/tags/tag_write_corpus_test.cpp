// Safe writes over the shared corpus of real-world files with odd tag structures: every
// write either succeeds with the audio untouched, or fails cleanly with the file
// byte-identical and no work copy left. Skipped when the corpus is absent.

#include "fingerprint/audio_fingerprint.h"
#include "tags/file_replace.h"
#include "tags/tag_paths.h"
#include "tags/tag_write_sync.h"
#include "tags/tag_write_support.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace orlun {
namespace {

// Copies each editable corpus file into a scratch folder, writes a title, a track number and a
// cover to the copy, and checks one of two outcomes. A write that returns must read back the new
// title with the same audio hash; a TagWriteError must leave the copy's bytes as they were. Both
// paths end at the check for leftover work copies, and an exception of another type is a test
// failure. The corpus itself is only read.
TEST(TagWriteCorpus, EveryFileIsWrittenSafelyOrLeftAlone) {
    const QString root = QStringLiteral(ORLUN_CORPUS_DIR "/tags");
    if (!QFileInfo(root).isDir()) GTEST_SKIP() << "no corpus";
    test::useBuiltTagLibrary();
    const TagValues values{
        {TagField::title, QStringLiteral(u"コーパス")},
        {TagField::trackNo, qint64(2)},
        {TagField::art, QByteArray("\x89PNG\r\n\x1a\n-not-really-a-picture", 30)},
    };
    int files = 0, written = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (!isTagEditable(source)) continue;
        ++files;
        SCOPED_TRACE(source.toStdString());
        test::Scratch scratch;
        const QString song = scratch.path(QStringLiteral("song.") + tagExtension(source));
        ASSERT_TRUE(QFile::copy(source, song));
        // QFile::copy carries the permissions over, so a read-only corpus file would otherwise
        // make its copy refuse the write.
        QFile::setPermissions(song, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray before = test::readAll(song);
        // Stays empty for formats without an audio hash and for files that cannot be hashed before
        // the write; such files skip the audio comparison but still go through the other checks.
        std::optional<QString> audio;
        if (isFingerprintedExtension(tagExtension(song))) {
            try {
                audio = hashTrackFileSync(song).audioHash;
            } catch (...) {
            }
        }
        try {
            writeTagValuesSync(song, values, replaceKeepingAttributes);
            ++written;
            // A TagWriteError thrown by this read reaches the same handler as a failed write. The
            // song has been replaced by then, so the byte comparison there reports it.
            const TagValues back = readTagValuesSync(song);
            EXPECT_EQ(*back.find(TagField::title), TagValue(QStringLiteral(u"コーパス")));
            if (audio) {
                EXPECT_EQ(hashTrackFileSync(song).audioHash, *audio);
            }
        } catch (const TagWriteError& e) {
            EXPECT_EQ(test::readAll(song), before) << e.toString().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error: " << e.what();
        }
        EXPECT_TRUE(scratch.workFiles().isEmpty()) << scratch.workFiles().join(' ').toStdString();
    }
    // Without these two counts an empty corpus, or one where each write is refused, would pass.
    EXPECT_GT(files, 0);
    EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace orlun
