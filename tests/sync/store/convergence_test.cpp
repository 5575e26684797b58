// Convergence: several stores with skewed clocks and equal trust make random edits and
// random pairwise exchanges; once nothing more applies they must hold the same state.
// CI runs a fixed set of seeds; scripts/convergence runs many more through the
// environment variables ORLUN_CONVERGENCE_SEEDS (how many), ORLUN_CONVERGENCE_FIRST
// (first seed) and ORLUN_CONVERGENCE_OPS (operations per run). A failing seed prints the
// smallest sequence of operations that still shows the difference.

#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace orlun {
namespace {

using testing::SyncHarness;

// The order is a contract: kOpNames and the weights in generate are indexed by these values. A new
// kind needs an entry at the same position in both, or the names and probabilities of the kinds
// after it shift.
enum class OpKind {
    addSong,
    reviveSong,
    editTags,
    reviseEdit,
    deleteSong,
    play,
    lyrics,
    createList,
    renameList,
    deleteList,
    insertRow,
    moveRow,
    removeRow,
    selectTrack,
    selectList,
    selectMode,
    exchange,
    pull,
    tick,
    stepBack
};

const char* const kOpNames[] = {"addSong",    "reviveSong",  "editTags",   "reviseEdit",
                                "deleteSong", "play",        "lyrics",     "createList",
                                "renameList", "deleteList",  "insertRow",  "moveRow",
                                "removeRow",  "selectTrack", "selectList", "selectMode",
                                "exchange",   "pull",        "tick",       "stepBack"};

// The device index is 0 to 2, and a, b and c are raw draws from 0 to 999 that mean nothing until
// apply reduces them against the store's current content. An operation therefore stays usable when
// shrink removes the ones before it, though it may then hit another track or list.
struct Op {
    OpKind kind;
    int dev;
    int a, b, c;
};

// Prints the raw numbers and not the track or list they led to, as that depends on the state at
// the time.
std::string describe(const Op& op) {
    std::ostringstream s;
    s << kOpNames[int(op.kind)] << "(dev " << op.dev << "; " << op.a << ", " << op.b << ", " << op.c
      << ")";
    return s.str();
}

constexpr int kDevices = 3;
const char* const kRoles[kDevices] = {"base", "base", "mobile"};
// The clocks of dev-1 and dev-2 start 89,000 apart, so an edit made later in the sequence can
// carry the earlier clock.
const qint64 kSkews[kDevices] = {0, 37'000, -52'000};

// The first entry is a null string and stands for "no title": info leaves the title unset for it
// and editTags writes a JSON null. "x0" is also the base name of the path that info builds when a
// % 5 is 0.
const QString kTitles[] = {QString(), QStringLiteral("Song"), QStringLiteral("x0"),
                           QStringLiteral("Другое")};
// Several names differ only in case, in surrounding ordinary or ideographic space, or in a leading
// U+FEFF, and one is blank. The stores have to agree on how they treat such near-equal names.
const QString kNames[] = {QStringLiteral("Mix"),       QStringLiteral(" Mix"),
                          QStringLiteral("Mix\u3000"), QStringLiteral("mix"),
                          QStringLiteral("Road"),      QStringLiteral("\uFEFFRoad"),
                          QStringLiteral("   ")};

// The same seed and count give the same sequence within one build. The standard does not fix the
// algorithms of the distributions, so another standard library may draw other operations from the
// same seed.
std::vector<Op> generate(quint64 seed, int count) {
    std::mt19937_64 rng(seed);
    // Relative weights of the operation kinds, in enum order.
    const std::vector<int> weights = {8, 2, 4, 3, 3, 4, 3, 4, 2, 1, 8, 4, 2, 4, 3, 1, 9, 4, 4, 1};
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> any(0, 999);
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        // Braces guarantee evaluation from left to right: kind, device, a, b, c. With parentheses
        // the order of the draws would be unspecified and a seed could mean different sequences.
        ops.push_back(Op{OpKind(pick(rng)), int(rng() % kDevices), any(rng), any(rng), any(rng)});
    }
    return ops;
}

class Scenario {
public:
    // Devices are added in index order, so _h[d] is "dev-d", which deviceFor and the partner
    // arithmetic in apply rely on. Trust is given after all of them exist.
    explicit Scenario(quint64 seed) : _h(seed) {
        for (int d = 0; d < kDevices; ++d) {
            _h.add(QStringLiteral("dev-%1").arg(d), kSkews[d], QString::fromLatin1(kRoles[d]));
        }
        _h.trustAllBases();
    }

    // Only the two refusal types are swallowed. Any other exception reaches runOnce and is
    // reported as a failure of the sequence.
    void run(const Op& op) {
        SyncStore& s = *_h[size_t(op.dev)].store;
        try {
            apply(s, op);
        } catch (const ArgumentError&) {
        } catch (const StateError&) {
            // Refusals are part of the game; the transaction rolled back.
        }
    }

    // A description of the first difference between the devices, or empty.
    std::string compare() {
        _h.settle();
        // After the first settle nothing should be left to write, so a second one must not move
        // the vector. If it does, the stores keep producing changes in answer to each other and
        // comparing their state would be pointless. Only dev-0's vector is checked here; those of
        // the others are part of their snapshots.
        const auto vector = _h[0]->log().knownVector();
        _h.settle();
        if (_h[0]->log().knownVector() != vector) return "still writing after quiescence";
        const std::string first = snapshot(*_h[0].store);
        for (int d = 1; d < kDevices; ++d) {
            const std::string other = snapshot(*_h[size_t(d)].store);
            if (other != first)
                return "dev-0 and dev-" + std::to_string(d) + " differ:\n" + diff(first, other);
        }
        return {};
    }

private:
    // The small ranges make devices add the same song independently. With a = 7, b = 23 and c = 6
    // the result is audio "a1:2", file "f1:3", size 1003, title "x0", path "d/x2.mp3" and genre
    // "Pop". Size and file hash both come from b % 10, so equal file hashes have equal sizes.
    static sync::TrackInfo info(int a, int b, int c) {
        sync::TrackInfo i;
        i.audioHash = QStringLiteral("a1:%1").arg(a % 5);
        i.fileHash = QStringLiteral("f1:%1").arg(b % 10);
        i.size = 1000 + b % 10;
        i.format = QStringLiteral("mp3");
        if (!kTitles[c % 4].isNull()) i.title = kTitles[c % 4];
        i.relPath = QStringLiteral("d/x%1.mp3").arg(a % 5);
        if (c % 3 == 0) i.genre = QStringLiteral("Pop");
        return i;
    }

    // Returns a pointer into the caller's vector, or null when it is empty. The vector must
    // outlive the pointer, which is why apply keeps its lists in local variables.
    template <class T>
    static const T* pickOf(const std::vector<T>& v, int n) {
        return v.empty() ? nullptr : &v[size_t(n) % v.size()];
    }

    // May name the acting device itself, when n is a multiple of 3, or another one: device 2 with
    // n = 5 gives "dev-1".
    QString deviceFor(const Op& op, int n) {
        return QStringLiteral("dev-%1").arg((op.dev + n) % kDevices);
    }

    static std::optional<QString> anchor(const std::vector<sync::PlaylistRow>& rows, int n) {
        // The extra slot stands for "no anchor" and also avoids a division by zero for an empty
        // list. With three rows and n = 6, k is 2 and the second row is chosen.
        const size_t k = size_t(n) % (rows.size() + 1);
        if (k == 0) return std::nullopt;
        return rows[k - 1].id;
    }

    void apply(SyncStore& s, const Op& op) {
        // Candidates come from the acting store, so a device works only on what has reached it so
        // far. Cases with nothing to work on do nothing.
        const auto tracks = s.songs().tracks();
        const auto lists = s.lists().playlists();
        const sync::Track* t = pickOf(tracks, op.a);
        const sync::Playlist* p = pickOf(lists, op.a);
        switch (op.kind) {
        case OpKind::addSong: s.songs().addTrack(info(op.a, op.b, op.c)); break;
        case OpKind::reviveSong: s.songs().addTrack(info(op.a, op.b, op.c), std::nullopt, true); break;
        case OpKind::editTags:
            if (t) {
                Json f = Json::object();
                f["title"] = kTitles[op.b % 4].isNull() ? Json(nullptr)
                                                        : Json(kTitles[op.b % 4].toStdString());
                f["year"] = op.c % 3 == 0 ? Json(nullptr) : Json(1990 + op.c % 30);
                s.songs().updateTrack(t->id, f);
            }
            break;
        case OpKind::reviseEdit:
            if (t) {
                // The audio hash from info is a placeholder, replaced by the track's own so that
                // the file changes but the audio does not. The "f1:e" hashes never collide with
                // those of added songs. With c = 9 the genre is both set to "Pop" and listed as
                // cleared, and the title is marked as edited.
                sync::TrackInfo i = info(0, op.b, op.c);
                i.audioHash = textOf(t->fields["audioHash"]).value_or(QString());
                i.fileHash = QStringLiteral("f1:e%1").arg(op.b % 7);
                if (op.c % 2) i.clearedTags = {QStringLiteral("genre")};
                if (op.c % 3 == 0) i.editedTags = std::set<QString>{QStringLiteral("title")};
                s.songs().reviseEditedTrack(t->id, i, t->fileHash());
            }
            break;
        case OpKind::deleteSong:
            // The mobile device skips deletions, because a store withholds a deletion from a
            // device it does not trust as a base.
            if (t && s.devices().roleOf(s.deviceId()) == QStringLiteral("base"))
                s.songs().deleteTrack(t->id, op.b % 2);
            break;
        case OpKind::play:
            if (t) s.songs().recordPlay(t->id, 1 + op.b % 3);
            break;
        case OpKind::lyrics:
            if (t) {
                s.songs().setTrackLyrics(t->id,
                                 op.b % 3 == 0
                                     ? std::nullopt
                                     : std::optional<QString>(QStringLiteral("h%1").arg(op.b % 4)),
                                 10 + op.c % 2);
            }
            break;
        case OpKind::createList: s.lists().createPlaylist(kNames[op.a % 7]); break;
        case OpKind::renameList:
            if (p) s.lists().renamePlaylist(p->id, kNames[op.b % 7]);
            break;
        case OpKind::deleteList:
            if (p) s.lists().deletePlaylist(p->id);
            break;
        case OpKind::insertRow:
            if (p && !tracks.empty()) {
                s.lists().insertRow(p->id, pickOf(tracks, op.b)->id, anchor(s.lists().rows(p->id), op.c));
            }
            break;
        case OpKind::moveRow:
            if (p) {
                const auto rows = s.lists().rows(p->id);
                // The row and its anchor are drawn independently from the same list, so a row can
                // be asked to move after itself.
                if (const auto* r = pickOf(rows, op.b)) s.lists().moveRow(r->id, anchor(rows, op.c));
            }
            break;
        case OpKind::removeRow:
            if (p) {
                const auto rows = s.lists().rows(p->id);
                if (const auto* r = pickOf(rows, op.b)) s.lists().removeRow(r->id);
            }
            break;
        case OpKind::selectTrack:
            if (t) s.selection().setTrackSelection(t->id, op.c % 2, deviceFor(op, op.b));
            break;
        case OpKind::selectList:
            if (p) s.selection().setPlaylistSelection(p->id, op.c % 2, deviceFor(op, op.b));
            break;
        case OpKind::selectMode:
            s.selection().setSelectionMode(op.a % 2 ? SelectionMode::all : SelectionMode::selected,
                               deviceFor(op, op.b));
            break;
        case OpKind::exchange:
            // The offset is 1 or 2, so the partner is never the device itself: device 2 meets
            // device 0 when b is even and device 1 when it is odd.
            SyncHarness::exchange(s,
                                  *_h[size_t(op.dev + 1 + op.b % (kDevices - 1)) % kDevices].store);
            break;
        case OpKind::pull:
            SyncHarness::pull(s, *_h[size_t(op.dev + 1 + op.b % (kDevices - 1)) % kDevices].store);
            break;
        // Moves forward by 1 to 6,994, so time never stands still on a tick.
        case OpKind::tick: _h[size_t(op.dev)].clock->advance(1 + op.a * 7); break;
        case OpKind::stepBack: {
            auto& clock = *_h[size_t(op.dev)].clock;
            // Moves the wall clock back by up to 2,997; edits made afterwards must still order
            // correctly against earlier ones.
            clock.setNowMs(clock.nowMs() - op.a * 3);
            break;
        }
        }
    }

    // Everything that must agree goes into one text, compared byte for byte, so the queries need
    // their ORDER BY: row order would otherwise differ between equal stores. The raw tables come
    // first, then the views computed from them, which catches a result that depends on the order
    // of arrival even when the tables match.
    std::string snapshot(SyncStore& s) {
        std::ostringstream out;
        for (const auto& r : s._q("SELECT kind, id, field, value, hlc FROM fields "
                                  "ORDER BY kind, id, field")) {
            out << "F " << r.text("kind") << " " << r.text("id") << " " << r.text("field") << " "
                << r.text("value") << " " << r.text("hlc") << "\n";
        }
        for (const auto& r : s._q("SELECT id, device, n FROM counters ORDER BY id, device")) {
            out << "N " << r.text("id") << " " << r.text("device") << " " << r.integer("n") << "\n";
        }
        for (const auto& [origin, seq] : s.log().knownVector()) {
            out << "V " << origin.toStdString() << " " << seq << "\n";
        }
        for (const auto& [id, fields] : s._entities(QStringLiteral("track"))) {
            out << "T " << id.toStdString() << " -> " << s.songs().canonicalTrackId(id).toStdString()
                << " resolved " << s.songs().resolveTrackId(id).toStdString() << " plays "
                << s.songs().playCount(id) << "\n";
        }
        for (const auto& [id, fields] : s._entities(QStringLiteral("playlist"))) {
            out << "P " << id.toStdString() << ":";
            for (const auto& r : s.lists().rows(id, true)) out << " " << r.id.toStdString();
            out << " | live:";
            for (const QString& track : s.lists().playlistTrackIds(id)) out << " " << track.toStdString();
            out << "\n";
        }
        for (const auto& [merged, survivor] : s.lists().playlistMerges()) {
            out << "M " << merged.toStdString() << " -> " << survivor.toStdString() << "\n";
        }
        // Each store answers for all three devices, so its view of the others' selections is
        // compared as well as its own.
        for (int d = 0; d < kDevices; ++d) {
            const QString dev = QStringLiteral("dev-%1").arg(d);
            out << "W " << dev.toStdString() << ":";
            for (const QString& id : s.selection().wantedTracks(dev)) out << " " << id.toStdString();
            out << " | lists:";
            for (const QString& id : s.selection().selectionSummary(dev).playlistIds)
                out << " " << id.toStdString();
            out << "\n";
        }
        return out.str();
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // The first few lines that differ.
    static std::string diff(const std::string& a, const std::string& b) {
        const auto x = lines(a);
        const auto y = lines(b);
        std::ostringstream out;
        int shown = 0;
        // Lines are matched by position. One row missing on one side shifts all that follow, so
        // the first pair shown is the one to trust; the later ones may be mere echoes of it.
        for (size_t i = 0; i < std::max(x.size(), y.size()) && shown < 6; ++i) {
            const std::string lx = i < x.size() ? x[i] : "(none)";
            const std::string ly = i < y.size() ? y[i] : "(none)";
            if (lx == ly) continue;
            out << "  dev-0: " << lx << "\n  other: " << ly << "\n";
            ++shown;
        }
        return out.str();
    }

    SyncHarness _h;
};

// Runs one sequence from a fresh set of stores; the difference found, or empty.
std::string runOnce(quint64 seed, const std::vector<Op>& ops) {
    // Exceptions become text, so a crash during set-up, the operations or the comparison counts as
    // a problem like any other and can be shrunk too. Building the scenario anew makes the outcome
    // depend only on the seed and the operations.
    try {
        Scenario scenario(seed);
        for (const Op& op : ops) scenario.run(op);
        return scenario.compare();
    } catch (const std::exception& e) {
        return std::string("unexpected failure: ") + e.what();
    }
}

// Removes operations while the difference persists (chunks first, then single ones).
std::vector<Op> shrink(quint64 seed, std::vector<Op> ops) {
    // Expects a sequence that already fails. For 70 operations the chunk goes 35, 17, 8, 4, 2, 1,
    // halving only after a full pass that removed nothing. The lower limit of 1 lets a sequence of
    // one or none end as well.
    size_t chunk = std::max<size_t>(1, ops.size() / 2);
    for (;;) {
        bool removed = false;
        for (size_t i = 0; i < ops.size();) {
            std::vector<Op> candidate(ops.begin(), ops.begin() + qsizetype(i));
            candidate.insert(candidate.end(),
                             ops.begin() + qsizetype(std::min(ops.size(), i + chunk)), ops.end());
            // Any problem counts, not only the one first found, so the shrunk sequence may end in
            // a different message.
            if (!runOnce(seed, candidate).empty()) {
                // The index stays where it is, because the operations behind the removed chunk
                // have moved into its place.
                ops = std::move(candidate);
                removed = true;
            } else {
                i += chunk;
            }
        }
        if (!removed) {
            // A whole pass of single removals has failed, so dropping any one operation makes the
            // problem vanish. A smaller sequence might still exist by removing several at once.
            if (chunk == 1) return ops;
            chunk /= 2;
        }
    }
}

// An unset variable reads as empty, which fails to parse like any other non-number and gives the
// fallback. A 0 does parse, so a seed count of 0 runs nothing.
int envInt(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

TEST(Convergence, RandomEditsAndExchangesConverge) {
    const int count = envInt("ORLUN_CONVERGENCE_SEEDS", 6);
    const int first = envInt("ORLUN_CONVERGENCE_FIRST", 1);
    const int length = envInt("ORLUN_CONVERGENCE_OPS", 70);
    for (int seed = first; seed < first + count; ++seed) {
        const auto ops = generate(quint64(seed), length);
        const std::string problem = runOnce(quint64(seed), ops);
        if (problem.empty()) continue;
        // Shrinking reruns the scenario many times and is therefore paid for only by a failing
        // seed.
        const auto smallest = shrink(quint64(seed), ops);
        std::ostringstream seq;
        for (const Op& op : smallest) seq << "  " << describe(op) << "\n";
        // Both the original problem and that of the shrunk sequence are printed, since they can
        // differ. The loop then goes on with the next seed.
        ADD_FAILURE() << "seed " << seed << ": " << problem << "smallest sequence ("
                      << smallest.size() << " of " << ops.size() << " operations):\n"
                      << seq.str() << "which gives: " << runOnce(quint64(seed), smallest);
    }
}

}  // namespace
}  // namespace orlun
