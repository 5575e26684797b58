// The song table's sync caches at 50,000 tracks: the sendable ids with their sizes and the
// received copies by path, rebuilt after the selection moved on, against a raw scan of the
// same rows through the store's own connection (same database, same cache state).
// Goal: ratio at most 3. The sliced rebuild (warmScreenCaches) must keep every step of the
// event loop under 16 ms: the longest step is printed too.

#include "bench_harness.h"
#include "bench_sync_base.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "support/wait_for.h"

using namespace orlun;

namespace {

constexpr int kTracks = 50'000;

void fill(SyncStore& store) {
    std::vector<Change> changes;
    changes.reserve(kTracks);
    const QString origin = QStringLiteral("peer-device-0001");
    qint64 wall = 1'700'000'000'000;
    for (int i = 0; i < kTracks; ++i) {
        const std::string n = std::to_string(i);
        Change c;
        c.origin = origin;
        c.seq = i + 1;
        c.hlc = Hlc(++wall, 0, origin);
        c.kind = QStringLiteral("track");
        c.id = QStringLiteral("t%1").arg(i, 6, 10, QLatin1Char('0'));
        c.data = Json{{"audioHash", "a1:" + n}, {"fileHash", "f1:" + n}, {"size", 4'000'000 + i},
                      {"format", "mp3"}, {"title", "Song " + n}, {"artist", "Artist " + std::to_string(i % 300)},
                      {"deleted", false}};
        changes.push_back(std::move(c));
    }
    store.log().applyRemote(changes);
    store._tx([&] {
        for (int i = 0; i < kTracks; ++i) {
            const QString id = QStringLiteral("t%1").arg(i, 6, 10, QLatin1Char('0'));
            const bool owned = i % 2 == 0;  // half own files, half received copies
            const QString path = owned ? QStringLiteral("/home/u/Music/Artist %1/Song %2.mp3").arg(i % 300).arg(i)
                                       : QStringLiteral("/home/u/Music/Orlun/Artist %1/Song %2.mp3").arg(i % 300).arg(i);
            store.localSet(QStringLiteral("file.") + id,
                           LocalFileRecord{path, QStringLiteral("f1:%1").arg(i), 4'000'000 + i, owned}.encode());
        }
    });
}

// Steps every row of a query, reading its text columns.
size_t scan(SyncStore& store, const char* sql, const SqlArgs& args, int columns) {
    size_t bytes = 0;
    auto c = store._stmt(sql).open(args);
    while (c.next()) {
        for (int i = 0; i < columns; ++i) bytes += c.text(i).size();
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::StartedSyncBase started;
    SyncBase& base = started.base();
    SyncStore& store = base.stack().store();
    fill(store);

    const std::string from = "local:file.";
    const std::string to = "local:file/";
    volatile size_t sink = 0;

    const auto sendable = bench::compare(
        [&] {
            base.selections().selectionChanged();
            sink = sink + base.selections().sendableIds().size();
        },
        [&] {
            sink = sink + scan(store, "SELECT k FROM meta WHERE k > ? AND k < ? ORDER BY k", {from, to}, 1);
            sink = sink + scan(store, "SELECT id, value FROM fields WHERE kind = 'track' AND field = 'size'", {}, 2);
        });
    bench::report("sync screens: sendable ids and sizes, 50,000 tracks", sendable, 3.0);

    const auto received = bench::compare(
        [&] {
            base.selections().selectionChanged();
            sink = sink + base.selections().receivedIds().size();
        },
        [&] { sink = sink + scan(store, "SELECT k, v FROM meta WHERE k > ? AND k < ? ORDER BY k", {from, to}, 2); });
    bench::report("sync screens: received copies by path, 50,000 tracks", received, 3.0);

    // The sliced rebuild: the longest single step of the event loop while it runs.
    base.selections().selectionChanged();
    bool finished = false;
    startDetached([](SyncBase* b, bool* done) -> QCoro::Task<> {
        auto warm = b->selections().warmScreenCaches();
        co_await std::move(warm);
        *done = true;
    }(&base, &finished));
    double longest = 0;
    int steps = 0;
    QElapsedTimer total;
    total.start();
    while (!finished) {
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
        ++steps;
    }
    std::printf("sync screens: sliced rebuild of both caches: %d loop steps, longest %.3f ms (goal <= 16 ms), "
                "total %.3f ms, %lld sendable, %lld received\n",
                steps, longest, total.nsecsElapsed() / 1e6, (long long)base.selections().sendableIds().size(), (long long)base.selections().receivedIds().size());
    std::fflush(stdout);
    test::waitFor(base.stop());
    return sink == 0 ? 1 : 0;
}
