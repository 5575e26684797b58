// Applying 100,000 remote changes (one page after another would be bounded by the network;
// here they go in one application) against raw prepared INSERTs of the same rows into the
// same schema, in one transaction, both on a database file with the store's settings.
// Goal: ratio at most 3.

#include "bench_harness.h"
#include "core/clock.h"
#include "sync/store/sync_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace orlun;

namespace {

constexpr int kChanges = 100'000;

// Builds the same changes on each call, as nothing here is random. 40,000 tracks of 8 fields,
// 30,000 title edits, 20,000 counts and 10,000 rows of 4 fields come to 100,000 changes, which
// carry 390,000 field values besides the counts.
std::vector<Change> makeChanges() {
    std::vector<Change> out;
    out.reserve(kChanges);
    const QString origin = QStringLiteral("peer-device-0001");
    qint64 wall = 1'700'000'000'000;
    auto next = [&](const QString& kind, const QString& id, Json data) {
        Change c;
        c.origin = origin;
        // Taken before the push, so seq runs from 1 to 100,000 without a gap. The pair (origin,
        // seq) is the primary key of changes, and the plain INSERT in rawInserts would fail on a
        // duplicate.
        c.seq = qint64(out.size()) + 1;
        // The wall time rises by one per change, so each later edit of a field carries a newer hlc
        // than the value it replaces.
        c.hlc = Hlc(++wall, 0, origin);
        c.kind = kind;
        c.id = id;
        c.data = std::move(data);
        out.push_back(std::move(c));
    };
    const int tracks = 40'000;
    for (int i = 0; i < tracks; ++i) {
        const std::string n = std::to_string(i);
        next(QStringLiteral("track"), QStringLiteral("t%1").arg(i),
             Json{{"audioHash", "a1:" + n},
                  {"fileHash", "f1:" + n},
                  {"size", 4'000'000 + i},
                  {"format", "mp3"},
                  {"title", "Song " + n},
                  {"artist", "Artist " + std::to_string(i % 300)},
                  {"durationMs", 200'000 + i},
                  {"deleted", false}});
    }
    for (int i = 0; i < 30'000; ++i) {
        // 7 and 40,000 share no factor, so the 30,000 edits hit 30,000 different tracks in
        // scattered order. For i = 1 the title of t7 goes from "Song 7" to "Edited 1".
        next(QStringLiteral("track"), QStringLiteral("t%1").arg((i * 7) % tracks),
             Json{{"title", "Edited " + std::to_string(i)}});
    }
    for (int i = 0; i < 20'000; ++i) {
        // With 20,000 counts and 40,000 tracks, i / tracks stays 0: t0 to t19999 get one count
        // each, with n = 1.
        next(QStringLiteral("count"), QStringLiteral("t%1").arg(i % tracks),
             Json{{"n", 1 + i / tracks}});
    }
    // Fills up to kChanges: the ids run from r90000 to r99999, since i is the position in the
    // whole list.
    while (int(out.size()) < kChanges) {
        const int i = int(out.size());
        next(QStringLiteral("row"), QStringLiteral("r%1").arg(i),
             Json{{"playlist", "p" + std::to_string(i % 50)},
                  {"track", "t" + std::to_string(i % tracks)},
                  {"pos", "V"},
                  {"deleted", false}});
    }
    return out;
}

void applyWithStore(const QString& path, const std::vector<Change>& changes) {
    // The WAL and its index go with the database, so each run starts empty and SQLite finds no log
    // left by an earlier run.
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    auto store = SyncStore::open(QStringLiteral("me"), path);
    const ApplyResult r = store->log().applyRemote(changes);
    // A count other than kChanges means the two sides did different work; it is reported on stderr
    // and the run goes on.
    if (r.applied != kChanges) std::fprintf(stderr, "applied %d\n", r.applied);
}

// The rows the store ends up with, as ready-made arguments (no conversions timed).
struct RawRows {
    std::vector<SqlArgs> changes;
    std::vector<SqlArgs> fields;
    std::vector<SqlArgs> counters;
};

RawRows rawRowsOf(const std::vector<Change>& changes) {
    RawRows rows;
    for (const Change& c : changes) {
        // One text serves the change and all its fields, as both tables store the hlc.
        const std::string h = c.hlc.toString().toStdString();
        rows.changes.push_back({c.origin, c.seq, h, c.kind, c.id, c.dataText()});
        if (c.kind == QLatin1String("count")) {
            rows.counters.push_back({c.id, c.origin, c.data["n"].get<qint64>()});
            continue;
        }
        for (auto it = c.data.begin(); it != c.data.end(); ++it) {
            rows.fields.push_back({c.kind, c.id, it.key(), encodeValue(it.value()), h});
        }
    }
    return rows;
}

// Mirrors applyWithStore: it also starts from removed files and opens the database within the
// measured call.
void rawInserts(const QString& path, const RawRows& rows) {
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    auto db = SqliteDb::open(path, SqliteDb::Mode::create);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=FULL");
    db->exec(
        "CREATE TABLE changes(origin TEXT NOT NULL, seq INTEGER NOT NULL, hlc TEXT NOT NULL, "
        "kind TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY(origin, seq));"
        "CREATE TABLE fields(kind TEXT NOT NULL, id TEXT NOT NULL, field TEXT NOT NULL, "
        "value TEXT NOT NULL, hlc TEXT NOT NULL, PRIMARY KEY(kind, id, field));"
        "CREATE INDEX fields_value ON fields(kind, field, value);"
        "CREATE INDEX changes_kind_id ON changes(kind, id);"
        "CREATE TABLE counters(id TEXT NOT NULL, device TEXT NOT NULL, n INTEGER NOT NULL, "
        "PRIMARY KEY(id, device));");
    // Preparing has to follow the CREATE statements, because SQLite resolves the table names at
    // that point.
    auto insChange = db->prepare("INSERT INTO changes VALUES(?,?,?,?,?,?)");
    // The edits repeat the key (kind, id, field) of an earlier title, so they must replace it. As
    // rows.fields keeps the order of the changes, the newest value stays: 390,000 runs leave
    // 360,000 rows.
    auto insField = db->prepare("INSERT OR REPLACE INTO fields VALUES(?,?,?,?,?)");
    auto insCount = db->prepare("INSERT OR REPLACE INTO counters VALUES(?,?,?)");
    db->exec("BEGIN");
    for (const auto& a : rows.changes) insChange->run(a);
    for (const auto& a : rows.fields) insField->run(a);
    for (const auto& a : rows.counters) insCount->run(a);
    db->exec("COMMIT");
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const auto changes = makeChanges();
    const QString a = dir.filePath(QStringLiteral("store.db"));
    const QString b = dir.filePath(QStringLiteral("raw.db"));
    // Built before the comparison, so the text and JSON conversions stay out of the raw side's
    // time.
    const RawRows rows = rawRowsOf(changes);
    const auto c =
        bench::compare([&] { applyWithStore(a, changes); }, [&] { rawInserts(b, rows); }, 5);
    bench::report("sync store: apply 100k remote changes vs raw inserts", c, 3.0);
    return 0;
}
