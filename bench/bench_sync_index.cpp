// Indexing the media library into the sync store. Three figures, each against a floor
// measured in the same run on the same generated files (ORLUN_BENCH_INDEX_FILES files,
// 10,000 by default, of ORLUN_BENCH_INDEX_BYTES bytes each, 8 KiB by default):
// - a cold pass (empty store, every file hashed) against `sha256sum` of the same files
//   (goal: ratio at most 1.3);
// - a warm pass (every file a cache hit) against a stat walk of the same tree (goal: ratio
//   at most 2);
// - the longest stall of the event loop while a cold and a warm pass run (goal: at most 12 ms).

#include "bench_harness.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

using namespace orlun;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One desktop whose library is the generated tree; the songs appear when `loaded` is set.
struct Desk {
    QTemporaryDir dir;
    ChannelHub hub;
    QObject owner;
    ServiceAdvertiser bonjour{hub};
    MemoryPrefStore prefs;
    MediaLibrary media;
    std::unique_ptr<FolderLibrary> folders;
    std::unique_ptr<SyncBase> base;
    bool loaded = false;

    Desk(const QString& music, const TrackMaps& maps) {
        hub.setHostHandler(QStringLiteral("orlun/bonjour"), &owner,
                           [](QString, QVariant) -> QCoro::Task<QVariant> { co_return true; });
        prefs.setStringList(QStringLiteral("win.musicDirs"), {music});
        folders = std::make_unique<FolderLibrary>(media, prefs);
        folders->setCachePath(std::nullopt);
        folders->load();
        media.setTrackSource([this, maps]() -> QCoro::Task<TrackMaps> { co_return loaded ? maps : TrackMaps{}; });
        SyncBaseOptions options;
        options.dataDir = dir.filePath(QStringLiteral("sync"));
        options.bind = QHostAddress::LocalHost;
        options.port = 0;
        base = std::make_unique<SyncBase>(
            bonjour, folders.get(), &media, []() -> QCoro::Task<QString> { co_return QStringLiteral("Bench"); },
            options);
        base->configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        test::waitFor(media.start());
        test::waitFor(base->start());
        settle(0);
    }
    ~Desk() { test::waitFor(base->stop()); }

    // Until a pass started after `generation` has run to its end (its count rebuild and
    // playlist mirror included), so that no pass overlaps the next one's measurement.
    void settle(int generation) {
        const LibraryIndexer& indexer = base->indexer();
        spinUntil([&] {
            return indexer.indexGeneration() > generation && indexer.indexed() && !indexer.passRunning() &&
                   !indexer.indexAgain() && media.status() == LibraryStatus::ready;
        });
    }
    // One pass over the whole library; answers its seconds.
    double pass() {
        loaded = true;
        const int generation = base->indexer().indexGeneration();
        QElapsedTimer timer;
        timer.start();
        startDetached(media.reload());
        settle(generation);
        return double(timer.nsecsElapsed()) / 1e9;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = envInt("ORLUN_BENCH_INDEX_FILES", 10'000);
    const int bytes = envInt("ORLUN_BENCH_INDEX_BYTES", 8 * 1024);
    const int runs = envInt("ORLUN_BENCH_INDEX_RUNS", 3);

    QTemporaryDir root;
    const QString music = root.filePath(QStringLiteral("Music"));
    QStringList paths;
    TrackMaps maps;
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const QString folder = music + QStringLiteral("/Artist %1/Album %2").arg(i / 200).arg(i / 20);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Song %1.mp3").arg(i);
        QByteArray data(bytes, Qt::Uninitialized);
        for (char& c : data) c = char(random.bounded(256));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(data);
        file.close();
        paths.append(path);
        TagInfo tags;
        tags.title = QStringLiteral("Song %1").arg(i);
        tags.artist = QStringLiteral("Artist %1").arg(i / 200);
        tags.album = QStringLiteral("Album %1").arg(i / 20);
        tags.mime = QStringLiteral("audio/mpeg");
        tags.durationMs = 180'000;
        maps.push_back(shareTrackMap(buildTrackMap(path, tags, 0)));
    }
    std::printf("sync index: %d files of %d bytes, %d runs\n", count, bytes, runs);

    const auto sha256sum = [&] {
        for (qsizetype at = 0; at < paths.size(); at += 2000) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(QStringLiteral("sha256sum"), paths.mid(at, 2000));
            process.waitForFinished(-1);
        }
    };
    const auto statWalk = [&] {
        qint64 total = 0;
        QDirIterator it(music, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st {};
            if (::stat(QFile::encodeName(it.next()).constData(), &st) == 0) total += st.st_size;
        }
        if (total < 0) std::printf("?\n");
    };

    // The loop's longest stall: the largest gap between ticks of a 1 ms timer.
    qint64 longestStallNs = 0;
    qint64 longestIndexingStallNs = 0;
    const LibraryIndexer* watched = nullptr;
    bool wasIndexing = false;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = tick.nsecsElapsed();
        const bool indexing = watched && watched->indexing();
        longestStallNs = std::max(longestStallNs, gap);
        // A stall counts when it began while a pass was running (the library's own reload
        // that starts a pass is not part of it).
        if (wasIndexing) longestIndexingStallNs = std::max(longestIndexingStallNs, gap);
        wasIndexing = indexing;
        tick.restart();
    });

    std::vector<double> cold, warm, sums, walks;
    sha256sum();
    statWalk();
    for (int r = 0; r < runs; ++r) {
        Desk desk(music, maps);
        watched = &desk.base->indexer();
        tick.start();
        ticker.start();
        cold.push_back(desk.pass());
        warm.push_back(desk.pass());
        ticker.stop();
        watched = nullptr;
        wasIndexing = false;
        sums.push_back(bench::secondsOf(sha256sum));
        walks.push_back(bench::secondsOf(statWalk));
    }
    bench::report("sync index cold vs sha256sum", {bench::median(cold), bench::median(sums)}, 1.3);
    bench::report("sync index warm vs stat walk", {bench::median(warm), bench::median(walks)}, 2.0);
    std::printf("sync index longest event-loop stall while indexing: %.3f ms (goal <= 12 ms)\n",
                double(longestIndexingStallNs) / 1e6);
    std::printf("sync index longest event-loop stall in the whole run (media library reloads included): %.3f ms\n",
                double(longestStallNs) / 1e6);
    return 0;
}
