#pragma once
// Test harness: several stores in one process, each with its own settable clock and a
// seeded id source, exchanging pages of changes the way two peers do until nothing more
// applies.

#include "core/clock.h"
#include "sync/store/sync_store.h"

#include <QString>
#include <memory>
#include <random>
#include <vector>

namespace orlun::testing {

// A deterministic byte source for ids (tests only: runs replay from a seed).
inline IdGen::Source seededSource(quint64 seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](unsigned char* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>((*rng)() >> 56);
    };
}

struct Peer {
    QString id;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<SyncStore> store;
    SyncStore* operator->() const { return store.get(); }
    SyncStore& operator*() const { return *store; }
};

class SyncHarness {
public:
    explicit SyncHarness(quint64 seed = 1) : _seed(seed) {}

    // A new store on an in-memory database; its clock runs skewMs off the common start.
    Peer& add(const QString& id, qint64 skewMs = 0, const QString& role = QString()) {
        auto p = std::make_unique<Peer>();
        p->id = id;
        p->clock = std::make_unique<ManualClock>(kStart + skewMs);
        p->store = SyncStore::open(id, QStringLiteral(":memory:"), *p->clock,
                                   seededSource(_seed * 1000003ULL + _peers.size()));
        if (!role.isEmpty()) p->store->devices().declareRole(role);
        _peers.push_back(std::move(p));
        return *_peers.back();
    }

    Peer& operator[](size_t i) { return *_peers.at(i); }
    size_t size() const { return _peers.size(); }
    std::vector<std::unique_ptr<Peer>>& peers() { return _peers; }

    // Moves every clock forward.
    void advance(qint64 ms) {
        for (auto& p : _peers) p->clock->advance(ms);
    }

    // `to` takes what it lacks of `from`, page by page (a short page ends the exchange).
    static int pull(SyncStore& to, SyncStore& from) {
        int applied = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            const auto page = from.log().changesSince(to.log().knownVector());
            const ApplyResult r = to.log().applyRemote(page);
            applied += r.applied;
            if (int(page.size()) < SyncStore::kPageSize || r.applied == 0) break;
        }
        return applied;
    }

    static int exchange(SyncStore& a, SyncStore& b) { return pull(a, b) + pull(b, a); }

    // Pairwise exchanges until a whole round applies nothing.
    void settle() {
        for (int round = 0; round < 100; ++round) {
            int applied = 0;
            for (size_t i = 0; i < _peers.size(); ++i) {
                for (size_t j = i + 1; j < _peers.size(); ++j) {
                    applied += exchange(*_peers[i]->store, *_peers[j]->store);
                }
            }
            if (applied == 0) return;
        }
    }

    // Every peer trusts every other base (equal trust).
    void trustAllBases() {
        for (auto& p : _peers) {
            for (auto& q : _peers) {
                if (p != q && q->store->devices().roleOf(q->id) == QStringLiteral("base")) {
                    p->store->log().setTrustedBase(q->id, true);
                }
            }
        }
    }

    static constexpr qint64 kStart = 1'700'000'000'000;

private:
    quint64 _seed;
    std::vector<std::unique_ptr<Peer>> _peers;
};

// A TrackInfo with the given fingerprints and a few tags.
inline sync::TrackInfo trackInfo(const QString& audio, const QString& file,
                                 const QString& title = QString(),
                                 const QString& relPath = QString()) {
    sync::TrackInfo info;
    info.audioHash = audio;
    info.fileHash = file;
    info.size = 1000;
    info.format = QStringLiteral("mp3");
    if (!title.isNull()) info.title = title;
    if (!relPath.isNull()) info.relPath = relPath;
    return info;
}

}  // namespace orlun::testing

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
