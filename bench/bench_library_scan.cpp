// Folder scan: a warm rescan of 5,000 audio files in 250 folders (the summary of the previous
// scan in memory, the cache file unchanged, no tag read) against a plain stat walk of the same
// tree. Goal: at most 2x. Also prints the rescan from the cache file (a fresh start) and the
// cold scan that reads every file's tags, for the record.

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_harness.h"
#include "library/folder_scan.h"
#include "tags/tag_reader.h"

using namespace orlun;

namespace {

constexpr int kFolders = 250;
constexpr int kPerFolder = 20;

// The baseline: every regular file below the root listed and stat'ed.
long statWalk(const QByteArray& root) {
    long files = 0;
    std::vector<QByteArray> stack{root};
    while (!stack.empty()) {
        const QByteArray dir = stack.back();
        stack.pop_back();
        DIR* d = ::opendir(dir.constData());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const QByteArray child = dir + '/' + e->d_name;
            struct stat st {};
            if (e->d_type == DT_DIR) {
                stack.push_back(child);
            } else if (e->d_type == DT_REG && ::stat(child.constData(), &st) == 0) {
                files += st.st_size > 0 ? 1 : 0;
            }
        }
        ::closedir(d);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Music");
    // The committed fixtures, found beside this source file.
    const QDir fixtures(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() +
                        QStringLiteral("/../tests/fixtures/audio"));
    const QStringList sources = {QStringLiteral("vbr-xing.mp3"), QStringLiteral("id3v23-ja.mp3"),
                                 QStringLiteral("tone.ogg"), QStringLiteral("tone.opus"),
                                 QStringLiteral("tone.m4a")};
    for (int f = 0; f < kFolders; ++f) {
        const QString folder =
            QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(f / 10).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < kPerFolder; ++i) {
            const QString src = sources[(f + i) % sources.size()];
            const QString ext = src.mid(src.lastIndexOf(QLatin1Char('.')));
            QFile::copy(fixtures.filePath(src),
                        QStringLiteral("%1/%2 Song %3%4").arg(folder).arg(i + 1, 2, 10, QLatin1Char('0')).arg(i).arg(ext));
        }
    }
    const QString cachePath = tmp.path() + QStringLiteral("/support/win_tags.json");

    ScanInput input;
    input.dirs = {root};
    input.cachePath = cachePath;
    input.readTags = [](const QString& p, bool withArt) { return readTags(p, withArt); };
    input.onProgress = [](qint64, qint64, bool) {};

    // Cold: no cache, every tag read, the cache written.
    const double cold = bench::secondsOf([&] {
        ScanInput c = input;
        QFile::remove(cachePath);
        const ScanOutput out = scanFolders(c);
        input.previous = out.summary;
        std::printf("cold scan: %zu songs\n", out.maps.size());
    });
    // The fixtures are found from this file's path as compiled (run it from the build folder).
    if (!input.previous || input.previous->size() != size_t(kFolders * kPerFolder)) {
        std::fprintf(stderr, "the cold scan did not find the %d songs\n", kFolders * kPerFolder);
        return 1;
    }
    std::printf("bench_library_scan cold: %.3f ms for %d files\n", cold * 1e3, kFolders * kPerFolder);

    if (!scanFolders(input).unchanged) {
        std::fprintf(stderr, "the warm rescan did not find the files unchanged\n");
        return 1;
    }
    const QByteArray rootBytes = QFile::encodeName(root);
    const auto warm = bench::compare([&] { scanFolders(input); }, [&] { statWalk(rootBytes); });
    bench::report("bench_library_scan warm rescan vs stat walk", warm, 2.0);

    ScanInput fromFile = input;
    fromFile.previous = nullptr;
    const auto startup =
        bench::compare([&] { scanFolders(fromFile); }, [&] { statWalk(rootBytes); }, 5);
    std::printf("bench_library_scan rescan from the cache file (fresh start, for the record): "
                "candidate %.3f ms, stat walk %.3f ms, ratio %.3f\n",
                startup.candidate * 1e3, startup.baseline * 1e3, startup.ratio());
    return 0;
}
