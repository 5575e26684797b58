// The indexer's verified-song set: judging cache hits against it, bringing it up to the
// store's changes, and reading and keeping it in the store.
#include "sync/base/library_indexer.h"

#include "core/path_key.h"
#include "library/folder_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/pace.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"

#include <QRandomGenerator>
#include <algorithm>
#include <unordered_set>

namespace orlun {

namespace {

// The most changes since its mark that a catch-up weighs song by song; more count as a change
// to every song. Reading them runs in one turn of the loop (about 10 µs a change), so the
// bound keeps that turn short; a pass that logged more (new songs, a large sync) has the
// next pass check every song once.
constexpr int kCatchUpChanges = 256;

}  // namespace

std::vector<LibraryIndexer::Verdict> LibraryIndexer::judgeHits(const std::vector<Hit>& hits,
                                                               std::vector<index_rules::VerifiedSong>& verified,
                                                               QHash<QString, QString>* recordsRead) {
    std::vector<Verdict> settles(hits.size(), Verdict::work);
    if (hits.empty()) return settles;
    SyncStore& store = _stack.store();
    if (!_digest) _digest = std::make_unique<index_rules::TextDigest>();
    index_rules::TextDigest& digest = *_digest;
    // What the store logged since the last look may have touched verified songs.
    if (_verified) catchUp(*_verified);
    // The file records of the hits, in bulk. Read failures leave every hit to the
    // one-by-one settling.
    QHash<QString, QString> ownRecords;
    QHash<QString, QString>& records = recordsRead ? *recordsRead : ownRecords;
    try {
        QStringList recordKeys;
        for (const Hit& hit : hits) recordKeys.append(base_keys::kFileRecord + hit.cached.second);
        records = store.localGetMany(recordKeys);
    } catch (...) {
        return settles;
    }
    const QStringList dirs = _stack.folderLibrary() ? _stack.folderLibrary()->scanDirs() : QStringList{};
    const auto byDigest = [](const index_rules::VerifiedSong& song, quint64 d) { return song.digest < d; };

    std::vector<quint64> digests(hits.size());
    std::vector<size_t> unsure;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        const QString& id = hit.cached.second;
        const auto record = records.constFind(base_keys::kFileRecord + id);
        digests[i] = digest.songDigest(hit.song->path, hit.entry,
                                       record == records.constEnd() ? std::nullopt : std::optional<QString>(*record),
                                       index_rules::rawTagsOf(*hit.song), index_rules::relPath(dirs, hit.song->path));
        if (_verified) {
            const auto& known = _verified->songs;
            const auto it = std::lower_bound(known.begin(), known.end(), digests[i], byDigest);
            if (it != known.end() && it->digest == digests[i]) {
                try {
                    if (digest.of(store.songs().canonicalTrackId(id)) == it->canonical) {
                        settles[i] = Verdict::unchecked;
                        verified.push_back(*it);
                        continue;
                    }
                } catch (...) {
                }
            }
        }
        unsure.push_back(i);
    }
    if (unsure.empty()) return settles;

    // The records the rechecks and registrations of the others read.
    std::optional<StoreSongs::TrackFactsBatch> facts;
    try {
        std::vector<QString> ids;
        for (size_t i : unsure) ids.push_back(hits[i].cached.second);
        facts = store.songs().trackFacts(ids);
    } catch (...) {
        return settles;
    }
    for (size_t i : unsure) {
        const Hit& hit = hits[i];
        const Track& song = *hit.song;
        const QString& id = hit.cached.second;
        const QString& hash = hit.cached.first;
        try {
            if (!index_rules::recheckLeavesAsIs(store, *facts, id, index_rules::rawTagsOf(song), hash,
                                                index_rules::extensionOf(song.path), index_rules::relPath(dirs, song.path),
                                                hit.status.size)) {
                continue;
            }
            const auto text = records.constFind(base_keys::kFileRecord + id);
            if (text == records.constEnd()) continue;
            const LocalFileRecord record = LocalFileRecord::decode(*text);
            if (!record.owned || record.path != song.path) continue;
            settles[i] = Verdict::checked;
            // The audio fingerprint the recheck looked for, read as it reads it.
            const QString canonical = store.songs().canonicalTrackId(id);
            std::optional<QString> audio;
            const auto own = facts->records.find(id);
            const auto root = facts->records.find(canonical);
            if (own != facts->records.end() && own->second.fields.is_object()) audio = index_rules::jsonText(own->second.fields, "audioHash");
            if (!audio && root != facts->records.end() && root->second.fields.is_object()) {
                audio = index_rules::jsonText(root->second.fields, "audioHash");
            }
            verified.push_back(index_rules::VerifiedSong{digests[i], digest.of(canonical), digest.shortOf(id),
                                                         audio ? digest.shortOf(*audio) : 0});
        } catch (...) {
        }
    }
    return settles;
}

void LibraryIndexer::catchUp(VerifiedSet& set) {
    try {
        SyncStore& store = _stack.store();
        // Every change the log takes (and every rolled-back write) moves the store's change
        // counter; trust is a local key that may go without moving it. Neither moved: the
        // set is where the log is, without reading the log.
        const qint64 counter = store.changeCounter();
        if (set.counter >= 0 && set.counter == counter && store.songs().trustedBases() == set.trusted) return;
        StoreSongs::TrackChanges changes = store.songs().trackChangesSince(set.mark, kCatchUpChanges);
        set.counter = counter;
        if (changes.mark == set.mark && changes.trusted == set.trusted) return;
        if (changes.wide || changes.trusted != set.trusted) {
            set.songs.clear();
        } else if (!set.songs.empty() && (!changes.ids.empty() || !changes.audio.empty())) {
            if (!_digest) _digest = std::make_unique<index_rules::TextDigest>();
            std::unordered_set<quint32> ids;
            std::unordered_set<quint64> roots;
            std::unordered_set<quint32> audio;
            for (const QString& id : changes.ids) {
                ids.insert(_digest->shortOf(id));
                roots.insert(_digest->of(id));
            }
            for (const QString& a : changes.audio) audio.insert(_digest->shortOf(a));
            std::erase_if(set.songs, [&](const index_rules::VerifiedSong& song) {
                return ids.count(song.id) > 0 || roots.count(song.canonical) > 0 || audio.count(song.audio) > 0;
            });
        }
        set.mark = changes.mark;
        set.trusted = std::move(changes.trusted);
    } catch (...) {
        set = VerifiedSet{};
    }
}

LibraryIndexer::VerifiedSet LibraryIndexer::loadVerified() {
    try {
        SyncStore& store = _stack.store();
        const auto head = store.localGet(base_keys::kVerified);
        if (!head) return {};
        const auto json = jsonParse(head->toUtf8());
        if (!json || !json->is_object()) return {};
        const auto mark = jsonInt(*json, "mark");
        const auto parts = jsonInt(*json, "parts");
        const auto trusted = index_rules::jsonText(*json, "trusted");
        const auto gen = index_rules::jsonText(*json, "gen");
        if (!mark || !parts || *parts < 0 || !trusted || !gen) return {};
        QStringList keys;
        for (qint64 n = 0; n < *parts; ++n) keys.append(base_keys::kVerifiedPart + QString::number(n));
        const QHash<QString, QString> texts = store.localGetMany(keys);
        VerifiedSet set{*mark, *trusted, {}};
        const QString lead = *gen + u' ';
        for (const QString& key : keys) {
            const auto text = texts.constFind(key);
            if (text == texts.constEnd() || !text->startsWith(lead)) return {};
            const auto songs = index_rules::decodeVerified(text->mid(lead.size()));
            if (!songs) return {};
            set.songs.insert(set.songs.end(), songs->begin(), songs->end());
        }
        for (size_t i = 1; i < set.songs.size(); ++i) {
            if (!(set.songs[i - 1].digest < set.songs[i].digest)) return {};
        }
        _savedVerified = set;
        return set;
    } catch (...) {
        return {};
    }
}

QCoro::Task<bool> LibraryIndexer::finishVerified(Pace& pace, KeepGoing keepGoing) {
    QPointer<LibraryIndexer> self(this);
    SyncStore& store = _stack.store();
    // The songs settled in this pass, weighed against what the store logged since it began.
    VerifiedSet set{_passMark, _passTrusted, std::move(_passVerified)};
    _passVerified.clear();
    catchUp(set);
    // The songs the pass stored, judged as the next pass would judge them.
    const std::vector<Hit> stored = std::move(_passStored);
    _passStored.clear();
    qint64 chunkUs = 0;
    for (size_t from = 0; from < stored.size(); from += size_t(kSettleChunk)) {
        if (!pace.sliceLeft(chunkUs)) {
            auto rest = pace.rest();
            co_await std::move(rest);
            if (!self || !keepGoing()) co_return false;
        }
        const qint64 chunkStartUs = pace.elapsedUs();
        std::vector<Hit> chunk(stored.begin() + qsizetype(from),
                               stored.begin() + qsizetype(std::min(stored.size(), from + size_t(kSettleChunk))));
        QStringList scanKeys;
        for (const Hit& hit : chunk) scanKeys.append(base_keys::kScan + hit.key);
        try {
            const QHash<QString, QString> entries = store.localGetMany(scanKeys);
            std::vector<Hit> hits;
            for (Hit& hit : chunk) {
                const auto text = entries.constFind(base_keys::kScan + hit.key);
                if (text == entries.constEnd()) continue;
                hit.entry = *text;
                hits.push_back(std::move(hit));
            }
            judgeHits(hits, set.songs);
        } catch (...) {
            // judged again at the next pass
        }
        chunkUs = pace.elapsedUs() - chunkStartUs;
    }
    std::sort(set.songs.begin(), set.songs.end(),
              [](const index_rules::VerifiedSong& a, const index_rules::VerifiedSong& b) { return a.digest < b.digest; });
    set.songs.erase(std::unique(set.songs.begin(), set.songs.end(),
                                [](const index_rules::VerifiedSong& a, const index_rules::VerifiedSong& b) {
                                    return a.digest == b.digest;
                                }),
                    set.songs.end());
    _verified = std::move(set);

    // The store keeps the set for the next start, written again only when a start would
    // read something else from what it holds.
    if (_savedVerified) {
        VerifiedSet probe = *_savedVerified;
        catchUp(probe);
        const auto same = [](const index_rules::VerifiedSong& a, const index_rules::VerifiedSong& b) {
            return a.digest == b.digest && a.canonical == b.canonical && a.id == b.id && a.audio == b.audio;
        };
        if (probe.trusted == _verified->trusted &&
            std::equal(probe.songs.begin(), probe.songs.end(), _verified->songs.begin(), _verified->songs.end(), same)) {
            co_return true;
        }
    }
    const VerifiedSet saving = *_verified;
    _savedVerified.reset();
    const QString gen = QString::number(QRandomGenerator::global()->generate64(), 36);
    const qsizetype parts = qsizetype((saving.songs.size() + kVerifiedPart - 1) / kVerifiedPart);
    // The parts first, the head last: a head never names parts of another write.
    auto writing = pacedBatches(
        store, parts + 1, pace,
        [&](qsizetype n) {
            if (n < parts) {
                const size_t at = size_t(n) * kVerifiedPart;
                const size_t count = std::min(kVerifiedPart, saving.songs.size() - at);
                store.localSet(base_keys::kVerifiedPart + QString::number(n),
                               gen + u' ' + index_rules::encodeVerified(saving.songs.data() + at, count));
                return;
            }
            for (qsizetype extra = parts; store.localGet(base_keys::kVerifiedPart + QString::number(extra)); ++extra) {
                store.localSet(base_keys::kVerifiedPart + QString::number(extra), std::nullopt);
            }
            Json head = Json::object();
            head["mark"] = saving.mark;
            head["parts"] = qint64(parts);
            head["trusted"] = toStd(saving.trusted);
            head["gen"] = toStd(gen);
            store.localSet(base_keys::kVerified, QString::fromUtf8(jsonDump(head)));
        },
        keepGoing);
    bool written = false;
    try {
        written = co_await std::move(writing);
    } catch (...) {
        // written again at the next pass; the start after a failed write checks every song
    }
    if (!self) co_return false;
    if (written) _savedVerified = saving;
    co_return keepGoing();
}

}  // namespace orlun
