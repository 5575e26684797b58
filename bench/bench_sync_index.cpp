// Indexing the media library into the sync store, against floors measured in the same run
// on the same generated files (ORLUN_BENCH_INDEX_FILES files, 10,000 by default, of
// ORLUN_BENCH_INDEX_BYTES bytes each, 8 KiB by default):
// - a cold pass (empty store, every file hashed) against OpenSSL SHA-256 of the same files
//   in as many threads as the indexer hashes with (goal: ratio at most 1.3), with the store
//   work per new song: pages written and microseconds on the loop (goal: at most 150 µs);
// - a warm pass (every file a cache hit) against a stat walk of the same tree (goal: ratio
//   at most 2 and at most 20 µs per song), with the CPU time the loop's thread spent on it
//   (its rests between slices cost none);
// - the longest stall of the event loop while a cold and a warm pass run (goal: at most
//   12 ms, the media library's reloads included), beside the longest wake-up delay of a
//   thread sleeping 1 ms at a time over the same period (the machine's noise floor).

#include "bench_harness.h"
#include "loop_stall.h"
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
#include "sync/store/sync_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>

using namespace orlun;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// CPU seconds the calling thread has used.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the loop until `done`, sleeping while it has nothing to do: a loop that polled
// instead would take the cores the pass and the baselines run on, and its polling would
// count as the pass's CPU time.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
        options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        base = std::make_unique<SyncBase>(
            bonjour, folders.get(), &media, []() -> QCoro::Task<QString> { co_return QStringLiteral("Bench"); },
            options);
        test::waitFor(media.start());
        test::waitFor(base->start());
        settle(0);
    }
    ~Desk() { test::waitFor(base->stop()); }

    // Until a pass started after `generation` has run to its end (its count rebuild and
    // playlist mirror included), so that no pass overlaps the next one's measurement.
    void settle(int generation) {
        const LibraryIndexer& indexer = base->library().indexer();
        spinUntil([&] {
            return indexer.indexGeneration() > generation && indexer.indexed() && !indexer.passRunning() &&
                   !indexer.indexAgain() && media.status() == LibraryStatus::ready;
        });
    }
    // One pass over the whole library; answers its seconds.
    double pass() {
        loaded = true;
        const int generation = base->library().indexer().indexGeneration();
        QElapsedTimer timer;
        timer.start();
        startDetached(media.reload());
        settle(generation);
        return double(timer.nsecsElapsed()) / 1e9;
    }
};

// SHA-256 of every file, read in 1 MiB blocks, by `workers` threads taking files in turn.
void sha256Files(const QStringList& paths, int workers) {
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            std::vector<char> block(1 << 20);
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            for (qsizetype i = next++; i < paths.size(); i = next++) {
                QFile file(paths.at(i));
                if (!file.open(QIODevice::ReadOnly)) continue;
                EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
                for (qint64 n; (n = file.read(block.data(), qint64(block.size()))) > 0;) {
                    EVP_DigestUpdate(ctx, block.data(), size_t(n));
                }
                unsigned char digest[EVP_MAX_MD_SIZE];
                unsigned int length = 0;
                EVP_DigestFinal_ex(ctx, digest, &length);
            }
            EVP_MD_CTX_free(ctx);
        });
    }
    for (std::thread& t : threads) t.join();
}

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

    const auto sha256 = [&] { sha256Files(paths, LibraryIndexer::kHashWorkers); };
    const auto statWalk = [&] {
        qint64 total = 0;
        QDirIterator it(music, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st {};
            if (::stat(QFile::encodeName(it.next()).constData(), &st) == 0) total += st.st_size;
        }
        if (total < 0) std::printf("?\n");
    };

    // The loop's longest stall; a stall counts as the pass's when it began while a pass was
    // running (the library's own reload that starts a pass is not part of it).
    const LibraryIndexer* watched = nullptr;
    bench::StallWatch stalls;
    stalls.setDuring([&] { return watched && watched->indexing(); });

    std::vector<double> cold, warm, warmCpu, sums, walks, pagesPerSong, storeUsPerSong, floors, stallsIndexing,
        stallsAll, unchecked;
    sha256();
    statWalk();
    bench::SleepLoop sleeper;
    for (int r = 0; r < runs; ++r) {
        Desk desk(music, maps);
        LibraryIndexer& indexer = desk.base->library().indexer();
        SyncStore& store = desk.base->stack().store();
        watched = &indexer;
        sleeper.start();
        stalls.start();
        const qint64 pagesBefore = store.pagesWritten();
        const qint64 storeUsBefore = indexer.storeWorkUs();
        const qint64 hashedBefore = indexer.hashedCount();
        cold.push_back(desk.pass());
        const double hashed = double(std::max<qint64>(1, indexer.hashedCount() - hashedBefore));
        pagesPerSong.push_back(double(store.pagesWritten() - pagesBefore) / hashed);
        storeUsPerSong.push_back(double(indexer.storeWorkUs() - storeUsBefore) / hashed);
        const double cpuBefore = threadCpuSeconds();
        const qint64 uncheckedBefore = indexer.settledUnchecked();
        warm.push_back(desk.pass());
        warmCpu.push_back(threadCpuSeconds() - cpuBefore);
        unchecked.push_back(double(indexer.settledUnchecked() - uncheckedBefore));
        stalls.stop();
        sleeper.stop();
        stallsIndexing.push_back(double(stalls.longestDuringNs()) / 1e6);
        stallsAll.push_back(double(stalls.longestNs()) / 1e6);
        floors.push_back(double(sleeper.longestNs()) / 1e6);
        watched = nullptr;
        sums.push_back(bench::secondsOf(sha256));
        walks.push_back(bench::secondsOf(statWalk));
    }
    const auto range = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_tuple(v.front(), bench::median(v), v.back());
    };
    bench::report("sync index cold vs OpenSSL SHA-256 in as many threads", {bench::median(cold), bench::median(sums)},
                  1.3);
    {
        const auto [lo, mid, hi] = range(pagesPerSong);
        std::printf("sync index pages written per new song: min %.1f, median %.1f, max %.1f\n", lo, mid, hi);
    }
    {
        const auto [lo, mid, hi] = range(storeUsPerSong);
        std::printf("sync index store work per new song: min %.1f us, median %.1f us, max %.1f us (goal <= 150 us)\n",
                    lo, mid, hi);
    }
    bench::report("sync index warm vs stat walk", {bench::median(warm), bench::median(walks)}, 2.0);
    {
        std::vector<double> perSong;
        for (double w : warm) perSong.push_back(w * 1e6 / count);
        const auto [lo, mid, hi] = range(perSong);
        std::printf("sync index warm pass per song: min %.1f us, median %.1f us, max %.1f us (goal <= 20 us)\n", lo,
                    mid, hi);
    }
    {
        std::vector<double> perSong;
        for (double c : warmCpu) perSong.push_back(c * 1e6 / count);
        const auto [lo, mid, hi] = range(perSong);
        std::printf("sync index warm pass CPU of the loop's thread per song: min %.1f us, median %.1f us, max %.1f us "
                    "(goal <= 20 us)\n",
                    lo, mid, hi);
    }
    {
        const auto [lo, mid, hi] = range(unchecked);
        std::printf("sync index warm pass songs settled without reading the store's songs: min %.0f, median %.0f, "
                    "max %.0f of %d\n",
                    lo, mid, hi, count);
    }
    const auto [floorLo, floorMid, floorHi] = range(floors);
    {
        const auto [lo, mid, hi] = range(stallsIndexing);
        std::printf("sync index longest event-loop stall while indexing, each run: min %.3f ms, median %.3f ms, max "
                    "%.3f ms (goal <= 12 ms)\n",
                    lo, mid, hi);
    }
    {
        const auto [lo, mid, hi] = range(stallsAll);
        std::printf("sync index longest event-loop stall in the whole run (media library reloads included), each "
                    "run: min %.3f ms, median %.3f ms, max %.3f ms (goal <= 12 ms)\n",
                    lo, mid, hi);
    }
    std::printf("sync index noise floor, longest delay of a 1 ms sleep loop beside the passes: min %.3f ms, median "
                "%.3f ms, max %.3f ms\n",
                floorLo, floorMid, floorHi);
    return 0;
}
