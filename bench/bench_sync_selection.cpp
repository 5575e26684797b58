// A device's selection page at 20,000 songs in 3,000 albums.
// 1. Rebuilding the page (the chosen songs, sizes, groups, filter and the first 300 rows)
//    against plain set operations over the same ids: the wanted set from the picks, its
//    intersection with the songs here, the sizes and the chosen count of every group.
//    Goal: under 30 ms and a ratio of at most 3. Measured as it is, and after a filter
//    change that gives every shown row another album.
// 2. Saving "Sync all" (20,000 song picks written as selection changes in paced slices)
//    against a raw SQLite batch insert of the same rows (one change row and its four field
//    rows per song) in one transaction on the store's own connection. Goal: ratio at most 3.
//    The longest step of the event loop while saving is printed too.

#include "bench_harness.h"
#include "bench_sync_base.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "sync/base/library_indexer.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"
#include "ui/sync/sync_selection_page.h"
#include "widgets/desk_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "support/wait_for.h"

using namespace orlun;

namespace {

constexpr int kSongs = 20'000;
constexpr int kAlbums = 3'000;
const QString kPhone = QStringLiteral("phone-bench");

QString idOf(int i) { return QStringLiteral("t%1").arg(i, 6, 10, QLatin1Char('0')); }
QString pathOf(int i) {
    return QStringLiteral("/home/u/Music/Artist %1/Album %2/Song %3.mp3").arg(i % kAlbums % 400).arg(i % kAlbums).arg(i);
}

void fill(SyncBase& base, std::vector<QString>& playlistIds) {
    SyncStore& store = base.stack().store();
    std::vector<Change> changes;
    changes.reserve(kSongs);
    const QString origin = QStringLiteral("peer-device-0001");
    qint64 wall = 1'700'000'000'000;
    for (int i = 0; i < kSongs; ++i) {
        const std::string n = std::to_string(i);
        Change c;
        c.origin = origin;
        c.seq = i + 1;
        c.hlc = Hlc(++wall, 0, origin);
        c.kind = QStringLiteral("track");
        c.id = idOf(i);
        c.data = Json{{"audioHash", "a1:" + n}, {"fileHash", "f1:" + n}, {"size", 4'000'000 + i},
                      {"format", "mp3"}, {"title", "Song " + n}, {"artist", "Artist " + std::to_string(i % 400)},
                      {"deleted", false}};
        changes.push_back(std::move(c));
    }
    store.log().applyRemote(changes);
    store._tx([&] {
        for (int i = 0; i < kSongs; ++i) {
            if (i % 10 == 9) continue;  // a tenth of the songs have no file here
            store.localSet(QStringLiteral("file.") + idOf(i),
                           LocalFileRecord{pathOf(i), QStringLiteral("f1:%1").arg(i), 4'000'000 + i, true}.encode());
        }
        for (int p = 0; p < 20; ++p) {
            const QString id = store.lists().createPlaylist(QStringLiteral("Playlist %1").arg(p));
            std::optional<QString> after;
            for (int k = 0; k < 100; ++k) after = store.lists().insertRow(id, idOf((p * 997 + k * 13) % kSongs), after);
            playlistIds.push_back(id);
        }
    });
    for (int i = 0; i < kSongs; ++i) base.library().indexer().pathIndex[pathKey(pathOf(i))] = idOf(i);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::StartedSyncBase started;
    SyncBase& base = started.base();
    std::vector<QString> playlists;
    fill(base, playlists);
    Peer phone;
    phone.deviceId = kPhone;
    phone.cert = base.stack().identity().cert();
    phone.role = QStringLiteral("mobile");
    phone.platform = QStringLiteral("android");
    phone.pairedAt = QDateTime::currentDateTimeUtc();
    base.stack().node().book().save(phone);
    base.stack().store().selection().setPlaylistSelection(playlists[0], false, kPhone);
    base.selections().selectionChanged();

    MediaLibrary media;
    media.setTrackSource([]() -> QCoro::Task<TrackMaps> {
        TrackMaps maps;
        for (int i = 0; i < kSongs; ++i) {
            maps.push_back(shareTrackMap(Json{{"id", i + 1},
                                              {"path", pathOf(i).toStdString()},
                                              {"title", "Song " + std::to_string(i)},
                                              {"artist", "Artist " + std::to_string(i % kAlbums % 400)},
                                              {"album", "Album " + std::to_string(i % kAlbums)}}));
        }
        co_return maps;
    });
    test::waitFor(media.reload());

    QWidget window;
    window.resize(1200, 800);
    new DeskTheme(&window, false);
    auto* page = new SyncSelectionPage(base, &media, kPhone, &window);
    page->resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    std::printf("selection page: %lld groups, %lld visible ids, %lld chosen\n", (long long)page->values().visible.size(),
                (long long)page->values().visibleIds.size(), (long long)page->values().chosen.size());

    // The same ids as plain sets: all songs, the excluded playlist's songs, the songs here,
    // their sizes and the songs of each album.
    QSet<QString> all;
    QSet<QString> here = base.selections().sendableIds();
    QHash<QString, qint64> sizes;
    for (int i = 0; i < kSongs; ++i) {
        all.insert(idOf(i));
        sizes.insert(idOf(i), 4'000'000 + i);
    }
    const std::vector<QString> excluded = base.stack().store().lists().playlistTrackIds(playlists[0]);
    std::vector<QStringList> albums(kAlbums);
    for (int i = 0; i < kSongs; ++i) albums[size_t(i % kAlbums)].append(idOf(i));
    volatile qint64 sink = 0;

    const auto plainSets = [&] {
        QSet<QString> chosen = all;
        for (const QString& id : excluded) chosen.remove(id);
        chosen.intersect(here);
        qint64 bytes = 0;
        for (const QString& id : chosen) bytes += sizes.value(id);
        int ticked = 0;
        for (const QStringList& album : albums) {
            for (const QString& id : album) ticked += chosen.contains(id) ? 1 : 0;
        }
        sink = sink + bytes + ticked;
    };
    const auto rebuild = bench::compare(
        [&] {
            page->rebuildNow();
            QCoreApplication::processEvents();
        },
        plainSets);
    bench::report("selection page: rebuild at 20,000 songs, 3,000 albums", rebuild, 3.0);
    std::printf("selection page: rebuild %.3f ms (goal < 30 ms)\n", rebuild.candidate * 1e3);
    // The same after an edit that changes every shown row: the filter flips between none and
    // "album 2" (1,111 albums, so the 300 rows show other albums each time).
    bool filtered = false;
    const auto refiltered = bench::compare(
        [&] {
            filtered = !filtered;
            page->setFilter(filtered ? QStringLiteral("album 2") : QString());
            page->rebuildNow();
            QCoreApplication::processEvents();
        },
        plainSets);
    bench::report("selection page: rebuild after a filter change, every row new", refiltered, 3.0);
    std::printf("selection page: rebuild after a filter change %.3f ms (goal < 30 ms)\n", refiltered.candidate * 1e3);

    // "Sync all": 20,000 song picks written, the value flipped every run so each run writes.
    // The page is closed first: its rebuild after the save is no part of the writing.
    delete page;
    page = nullptr;
    SyncStore& store = base.stack().store();
    SyncSelectionStore selection(base, nullptr, kPhone);
    bool on = true;
    double longest = 0;
    const auto save = [&] {
        SyncSelectionWrites writes;
        writes.tracks.reserve(kSongs);
        for (int i = 0; i < kSongs; ++i) writes.tracks.emplace_back(idOf(i), on);
        on = !on;
        bool done = false;
        startDetached([](SyncSelectionStore* s, SyncSelectionWrites w, bool* flag) -> QCoro::Task<> {
            auto run = s->write(std::move(w));
            co_await std::move(run);
            *flag = true;
        }(&selection, std::move(writes), &done));
        while (!done) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, step.nsecsElapsed() / 1e6);
        }
    };
    store._x("CREATE TABLE bench_changes(origin TEXT NOT NULL, seq INTEGER NOT NULL, hlc TEXT NOT NULL, "
             "kind TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY(origin, seq))");
    store._x("CREATE INDEX bench_changes_kind_id ON bench_changes(kind, id)");
    store._x("CREATE TABLE bench_fields(kind TEXT NOT NULL, id TEXT NOT NULL, field TEXT NOT NULL, "
             "value TEXT NOT NULL, hlc TEXT NOT NULL, PRIMARY KEY(kind, id, field))");
    store._x("CREATE INDEX bench_fields_value ON bench_fields(kind, field, value)");
    qint64 seq = 0;
    const std::string device = kPhone.toStdString();
    const auto raw = [&] {
        store._tx([&] {
            for (int i = 0; i < kSongs; ++i) {
                const std::string id = device + "/track/" + idOf(i).toStdString();
                const std::string hlc = "0001700000000000-0000-bench-" + std::to_string(++seq);
                const std::string value = (seq & 1) ? "true" : "false";
                store._x("INSERT INTO bench_changes(origin, seq, hlc, kind, id, data) VALUES(?, ?, ?, ?, ?, ?)",
                         {std::string("bench"), seq, hlc, std::string("selection"), id,
                          "{\"device\":\"" + device + "\",\"targetKind\":\"track\",\"targetId\":\"" +
                              idOf(i).toStdString() + "\",\"include\":" + value + "}"});
                const char* fields[] = {"device", "targetKind", "targetId", "include"};
                for (const char* field : fields) {
                    store._x("INSERT OR REPLACE INTO bench_fields(kind, id, field, value, hlc) VALUES(?, ?, ?, ?, ?)",
                             {std::string("selection"), id, std::string(field), value, hlc});
                }
            }
        });
    };
    const auto sync = bench::compare(save, raw, 3);
    bench::report("selection page: Sync all saved, 20,000 songs", sync, 3.0);
    std::printf("selection page: longest loop step while saving %.3f ms\n", longest);
    std::fflush(stdout);
    test::waitFor(base.stop());
    return int(sink & 0);
}
