// A tag write killed at random moments: afterwards the song is either byte for byte the
// original or byte for byte the completely written new file (with the same audio), never
// anything in between. A handful of trials per format by default; set
// ORLUN_TAG_KILL_TRIALS for more.

#include "fingerprint/audio_fingerprint.h"
#include "tags/file_replace.h"
#include "tags/tag_paths.h"
#include "tags/tag_write_sync.h"
#include "tags/tag_write_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace orlun {
namespace {

using test::readAll;
using test::Scratch;

int trialsPerFormat() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORLUN_TAG_KILL_TRIALS", &ok);
    return ok && n > 0 ? n : 3;
}

QByteArray coverBytes() {
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(qRgb(90, 20, 200));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Writes in a child process; the parent kills it after `delayNs` (never, when negative).
// Answers whether the child ended on its own with success.
bool writeInChild(const QString& song, const TagValues& values, long delayNs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            writeTagValuesSync(song, values, replaceKeepingAttributes);
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (delayNs >= 0) {
        timespec ts{delayNs / 1'000'000'000, delayNs % 1'000'000'000};
        ::nanosleep(&ts, nullptr);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TagWriteKill, SongIsEitherTheOriginalOrTheCompleteNewFile) {
    test::useBuiltTagLibrary();
    const char* const fixtures[] = {"vbr-xing.mp3", "tone.flac", "tone.m4a",
                                    "tone.ogg",     "tone.opus", "tone.wav"};
    const TagValues values{
        {TagField::title, QStringLiteral(u"書き換えたタイトル")},
        {TagField::artist, QStringLiteral("Someone Else")},
        {TagField::trackNo, qint64(9)},
        {TagField::art, coverBytes()},
    };
    const int trials = trialsPerFormat();
    std::random_device seeder;
    const unsigned seed = seeder();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    qint64 writeNs = 0;

    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const QString name = QStringLiteral("song.") + QString::fromLatin1(fixture).section('.', -1);

        // The complete new file, from an uninterrupted write (its bytes do not depend on
        // the process that writes them).
        Scratch reference;
        const QString refSong = reference.copy(QLatin1String(fixture), name);
        const QByteArray original = readAll(refSong);
        const QString originalAudio = hashTrackFileSync(refSong).audioHash;
        writeTagValuesSync(refSong, values, replaceKeepingAttributes);
        const QByteArray complete = readAll(refSong);
        ASSERT_NE(complete, original);

        // How long a write in a child takes, from the fork to its end.
        if (writeNs == 0) {
            Scratch scratch;
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(writeInChild(scratch.copy(QLatin1String(fixture), name), values, -1));
            writeNs = std::max<qint64>(timer.nsecsElapsed(), 1'000'000);
        }

        std::uniform_int_distribution<qint64> delay(0, writeNs * 6 / 5);
        for (int t = 0; t < trials; ++t) {
            Scratch scratch;
            const QString song = scratch.copy(QLatin1String(fixture), name);
            const bool finished = writeInChild(song, values, long(delay(random)));
            const QByteArray now = readAll(song);
            const bool isOriginal = now == original;
            const bool isComplete = now == complete;
            EXPECT_TRUE(isOriginal || isComplete) << "trial " << t << ": " << now.size() << " bytes";
            if (isComplete && isFingerprintedExtension(tagExtension(song))) {
                EXPECT_EQ(hashTrackFileSync(song).audioHash, originalAudio);
            }
            // A killed write may leave its marked work copy behind; a finished one may not.
            if (finished) {
                EXPECT_TRUE(isComplete);
                EXPECT_TRUE(scratch.workFiles().isEmpty());
            }
        }
    }
}

}  // namespace
}  // namespace orlun
