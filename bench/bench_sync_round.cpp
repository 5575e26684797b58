// One outgoing round between two nodes over loopback TLS that moves 200,000 changes (pages
// of 2,000, both stores on files with their normal settings) against raw prepared INSERTs
// of the same rows into the same schema in one transaction. Goal: ratio at most 4.

#include "bench_harness.h"
#include "core/clock.h"
#include "support/wait_for.h"
#include "sync/transport/device_identity.h"
#include "sync/node/peer_book.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace orlun;

namespace {

// Of these, the first 50,000 create a track with five fields each and the other 150,000 edit one
// title each, so the raw side writes 250,000 + 150,000 = 400,000 field rows beside its 200,000
// change rows.
constexpr int kChanges = 200'000;

// Gives both nodes the same fixed answer for every peer and request, so no gate logic adds to the
// round's time.
struct OpenGate : SyncGate {
    GateDecision onBegin(const Peer&, const BeginRequest&) override { return {true, false}; }
    void onExchangeDone(const Peer&, bool) override {}
};

// Builds one origin's history in order: seq runs from 1 without gaps and the clock rises by one
// per change, so a later edit of a track carries a higher hlc than the ones before it.
std::vector<Change> makeChanges() {
    std::vector<Change> out;
    out.reserve(kChanges);
    const QString origin = QStringLiteral("peer-device-0001");
    qint64 wall = 1'700'000'000'000;
    const int tracks = 50'000;
    for (int i = 0; i < kChanges; ++i) {
        Change c;
        c.origin = origin;
        c.seq = i + 1;
        c.hlc = Hlc(++wall, 0, origin);
        c.kind = QStringLiteral("track");
        // Ids wrap around at 50,000: changes 0, 50,000, 100,000 and 150,000 all concern t0, whose
        // title ends as "Edited 150000".
        c.id = QStringLiteral("t%1").arg(i % tracks);
        const std::string n = std::to_string(i);
        c.data = i < tracks ? Json{{"audioHash", "a1:" + n}, {"size", 4'000'000 + i}, {"title", "Song " + n},
                                   {"artist", "Artist " + std::to_string(i % 300)}, {"deleted", false}}
                            : Json{{"title", "Edited " + n}};
        out.push_back(std::move(c));
    }
    return out;
}

// Removes the database with its WAL side files, so that a new database at the same path does not
// meet a leftover log. A file that is absent is no error, as on the first run.
void removeDb(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
}

struct RawRows {
    std::vector<SqlArgs> changes;
    std::vector<SqlArgs> fields;
};

// Flattens each change into one change row and one field row per JSON key, keeping the order of
// the changes so that the last write of a field is also its newest.
RawRows rawRowsOf(const std::vector<Change>& changes) {
    RawRows rows;
    for (const Change& c : changes) {
        const std::string h = c.hlc.toString().toStdString();
        rows.changes.push_back({c.origin, c.seq, h, c.kind, c.id, c.dataText()});
        for (auto it = c.data.begin(); it != c.data.end(); ++it) {
            rows.fields.push_back({c.kind, c.id, it.key(), encodeValue(it.value()), h});
        }
    }
    return rows;
}

void rawInserts(const QString& path, const RawRows& rows) {
    // Each run starts from an empty file; rows left from the run before would collide on the key
    // (origin, seq).
    removeDb(path);
    auto db = SqliteDb::open(path, SqliteDb::Mode::create);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec(
        "CREATE TABLE changes(origin TEXT NOT NULL, seq INTEGER NOT NULL, hlc TEXT NOT NULL, "
        "kind TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY(origin, seq));"
        "CREATE TABLE fields(kind TEXT NOT NULL, id TEXT NOT NULL, field TEXT NOT NULL, "
        "value TEXT NOT NULL, hlc TEXT NOT NULL, PRIMARY KEY(kind, id, field));"
        "CREATE INDEX fields_value ON fields(kind, field, value);"
        "CREATE INDEX changes_kind_id ON changes(kind, id);");
    auto insChange = db->prepare("INSERT INTO changes VALUES(?,?,?,?,?,?)");
    // REPLACE is needed because the title edits hit a (kind, id, field) key that already exists; a
    // plain INSERT would fail at change 50,000.
    auto insField = db->prepare("INSERT OR REPLACE INTO fields VALUES(?,?,?,?,?)");
    db->exec("BEGIN");
    for (const auto& a : rows.changes) insChange->run(a);
    for (const auto& a : rows.fields) insField->run(a);
    db->exec("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    IdGen ids;
    const DeviceIdentity serverId = DeviceIdentity::generate(ids.uuid());
    const DeviceIdentity firstClient = DeviceIdentity::generate(ids.uuid());
    const auto changes = makeChanges();

    // The serving node holds every change.
    const QString serverPath = dir.filePath(QStringLiteral("server.db"));
    auto serverStore = SyncStore::open(serverId.deviceId(), serverPath);
    // Loads the history in ten batches of 20,000, before the comparison begins; std::min keeps the
    // last batch inside the vector.
    for (size_t i = 0; i < changes.size(); i += 20'000) {
        serverStore->log().applyRemote(std::vector<Change>(changes.begin() + qsizetype(i),
                                                     changes.begin() + qsizetype(std::min(changes.size(), i + 20'000))));
    }
    OpenGate gate;
    SyncNode server(gate, serverId, *serverStore, SyncNodeOptions{nullptr, 0});
    const quint16 port = test::waitFor(server.listen(QHostAddress::LocalHost));
    // A template for the client's entry in the server's book: each round puts its own device id
    // and certificate into it and keeps the other values.
    Peer clientPeer;
    clientPeer.deviceId = firstClient.deviceId();
    clientPeer.cert = firstClient.cert();
    clientPeer.role = QStringLiteral("base");
    clientPeer.platform = QStringLiteral("linux");
    clientPeer.pairedAt = QDateTime::currentDateTimeUtc();
    clientPeer.scanned = true;
    clientPeer.theyScanned = true;
    server.book().save(clientPeer);

    const QString clientPath = dir.filePath(QStringLiteral("client.db"));
    auto round = [&] {
        // Every run is a new device, so the server never takes it for a reset one.
        removeDb(clientPath);
        const DeviceIdentity clientId = DeviceIdentity::generate(ids.uuid());
        clientPeer.deviceId = clientId.deviceId();
        clientPeer.cert = clientId.cert();
        // The server's book must hold the new identity before the client connects with it.
        server.book().save(clientPeer);
        // The store and the gate are declared before the node that is given them, so they are
        // destroyed after it.
        auto store = SyncStore::open(clientId.deviceId(), clientPath);
        OpenGate clientGate;
        SyncNode client(clientGate, clientId, *store, SyncNodeOptions{nullptr, 0});
        // The client's entry for the server reuses the template's role and flags, but takes the
        // server's id, certificate and the port that listen() returned.
        Peer peer = clientPeer;
        peer.deviceId = serverId.deviceId();
        peer.cert = serverId.cert();
        peer.lastPort = port;
        client.book().save(peer);
        SyncControl control;
        const SyncReport report =
            test::waitFor(client.syncWith(serverId.deviceId(), {}, control, QStringLiteral("127.0.0.1")));
        if (report.changesReceived < kChanges) std::fprintf(stderr, "received %d\n", report.changesReceived);
        test::waitFor(client.close());
    };
    const QString rawPath = dir.filePath(QStringLiteral("raw.db"));
    // Prepared once, outside the compared functions, so that the baseline covers SQLite work and
    // not JSON encoding or hlc formatting.
    const RawRows rows = rawRowsOf(changes);
    const auto c = bench::compare(round, [&] { rawInserts(rawPath, rows); }, 3);
    bench::report("sync round: 200k changes over loopback TLS vs raw inserts", c, 4.0);
    test::waitFor(server.close());
    return 0;
}
