// A safe tag write (work copy, native write, read-back check, audio fingerprint of the song
// and of the copy, replace) of a 30 MB MP3, against `cp` of the same file, measured in the
// same run. Goal: ratio <= 4.
//
//   bench_safe_write [path of liborlun_tags.so] [scratch folder]

#include "bench_harness.h"
#include "tags/file_replace.h"
#include "tags/native_tag_library.h"
#include "tags/tag_values.h"
#include "tags/tag_write_sync.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr qint64 kTargetBytes = 30LL * 1024 * 1024;

// An ID3v2.4 tag with a title and some padding, then MPEG frames up to the target size.
bool makeSong(const QString& path, const QString& fixture) {
    QFile in(fixture);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray frames = in.readAll();
    if (frames.isEmpty()) return false;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    qint64 written = 0;
    while (written < kTargetBytes) written += out.write(frames);
    return true;
}

int runCp(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(a.constData()),
                    const_cast<char*>(b.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const QString library = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
#ifdef ORLUN_TAGS_LIBRARY
    orlun::native::NativeTagLibrary::setSharedPath(library.isEmpty() ? QStringLiteral(ORLUN_TAGS_LIBRARY)
                                                                     : library);
#else
    if (!library.isEmpty()) orlun::native::NativeTagLibrary::setSharedPath(library);
#endif
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    if (!tmp.isValid()) return 1;
    const QString song = tmp.filePath(QStringLiteral("song.mp3"));
    const QString copy = tmp.filePath(QStringLiteral("copy.mp3"));
    if (!makeSong(song, QStringLiteral(ORLUN_FIXTURES_DIR "/audio/cbr-noheader.mp3"))) {
        std::fprintf(stderr, "cannot make the test song\n");
        return 1;
    }
    // Give the song a tag once, so that every measured write rewrites an existing tag.
    orlun::writeTagValuesSync(song, {{orlun::TagField::title, QStringLiteral("Start")}},
                              orlun::replaceKeepingAttributes);

    int round = 0;
    const auto candidate = [&] {
        const orlun::TagValues values{
            {orlun::TagField::title, QStringLiteral("Title %1").arg(++round)},
            {orlun::TagField::artist, QStringLiteral("Artist")},
        };
        orlun::writeTagValuesSync(song, values, orlun::replaceKeepingAttributes);
    };
    const auto baseline = [&] {
        if (runCp(song, copy) != 0) std::fprintf(stderr, "cp failed\n");
    };
    const auto result = orlun::bench::compare(candidate, baseline, 9);
    orlun::bench::report("safe tag write of a 30 MB MP3 vs cp", result, 4.0);
    return 0;
}
