// The transfer plan: one POST sync/plan answers which song and lyrics files this server
// sends and takes, and records what was learned of the peer.

#include "core/json_field.h"
#include "sync/transport/http_request.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

namespace {

bool isTrue(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// The list under key, empty when missing or not a list.
Json listOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return Json::array();
    return *it;
}

// The entry's string under key; a FormatException when the entry is not an object with one.
QString needText(const Json& entry, const char* key) {
    if (!entry.is_object()) throw FormatException(QStringLiteral("計画の項目がオブジェクトではない"));
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        throw FormatException(QStringLiteral("計画の項目に \"%1\" が無い").arg(QLatin1String(key)));
    }
    return toQ(it->get<std::string>());
}

std::vector<QString> strings(const Json& body, const char* key) {
    std::vector<QString> out;
    for (const Json& v : listOf(body, key)) {
        if (v.is_string()) out.push_back(toQ(v.get<std::string>()));
    }
    return out;
}

}  // namespace

QCoro::Task<> FileTransfer::_plan(HttpRequest& request, const Peer& peerRef) {
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    auto read = _node->readJson(request);
    const Json body = co_await std::move(read);
    if (!self || _closed) co_return;

    SyncStore& store = _node->store();
    FileLibrary& files = *_files;
    const QString& pid = peer.deviceId;
    const bool partial = isTrue(body, "partial");

    files.adoptPending();
    files.remapRevived();
    stopNotices.erase(pid);
    recentFailures.erase(pid);
    const std::set<QString> wanted = wantedHere();
    files.tidyLyrics(wanted);

    const FileLibrary::GivePredicate give = files.giveFilter(pid);
    const bool sendBlocked = sendBlockedTo(pid);
    const bool receiveBlocked = receiveBlockedFrom(pid);

    Json serve = Json::array();
    Json take = Json::array();
    Json serveLyrics = Json::array();
    Json takeLyrics = Json::array();
    Json withheld = Json::array();
    Json editing = Json::array();
    Json own = Json::array();

    // Songs the client wants.
    if (!sendBlocked) {
        for (const Json& entry : listOf(body, "want")) {
            const QString t = needText(entry, "t");
            const QString root = store.songs().canonicalTrackId(t);
            const bool edited = files.isEditing(t);
            const auto rec = edited ? std::nullopt : files.present(t);
            if (edited || !rec) {
                if (files.isEditing(root)) editing.push_back(toStd(root));
                continue;
            }
            const bool reclaim = isTrue(entry, "reclaim");
            if (!(reclaim || (!isTrue(entry, "om") && !_withholdFromOwnerBase(peer, root, rec->fileHash)))) {
                own.push_back(toStd(root));
                continue;
            }
            if (!give(root)) {
                withheld.push_back(toStd(root));
                continue;
            }
            const auto h = entry.find("h");
            if (h != entry.end() && !h->is_null()) {
                const auto track = store.songs().track(root);
                const std::optional<QString> current = track ? track->fileHash() : std::nullopt;
                const QString held = h->is_string() ? toQ(h->get<std::string>()) : QString();
                if (rec->fileHash == held || std::optional(rec->fileHash) != current) continue;
            }
            serve.push_back({{"t", toStd(t)}, {"f", toStd(rec->fileHash)}, {"s", rec->size}});
        }
    }

    // Songs the client offers, without its own songs that belong to no pending reclaim.
    Json offers = Json::array();
    if (const auto it = body.find("offer"); it != body.end() && it->is_array()) {
        const std::set<QString> reclaiming = files.reclaimPending();
        std::map<QString, bool> ownMissing;
        for (const Json& entry : *it) {
            if (entry.is_object()) {
                const auto t = entry.find("t");
                const bool keep = t != entry.end() && t->is_string() &&
                                  reclaiming.count(store.songs().canonicalTrackId(toQ(t->get<std::string>())));
                if (!keep) {
                    if (isTrue(entry, "own")) continue;
                    if (t != entry.end() && t->is_string()) {
                        const QString id = toQ(t->get<std::string>());
                        auto m = ownMissing.find(id);
                        if (m == ownMissing.end()) m = ownMissing.emplace(id, files.baseOwnMissing(id)).first;
                        if (m->second) continue;
                    }
                }
            }
            offers.push_back(entry);
        }
    }
    std::set<QString> takeIds;
    if (!receiveBlocked) {
        for (const Json& entry : offers) {
            const QString t = needText(entry, "t");
            const QString f = needText(entry, "f");
            const QString root = store.songs().canonicalTrackId(t);
            if (!wanted.count(root)) continue;
            if (files.needsFile(root, f)) {
                take.push_back({{"t", toStd(t)}, {"f", toStd(f)}});
                takeIds.insert(t);
            }
        }
    }

    // Lyrics files.
    if (!sendBlocked) {
        for (const Json& entry : listOf(body, "wantLyrics")) {
            const QString t = needText(entry, "t");
            const auto rec = files.presentLyrics(t);
            const auto h = entry.find("h");
            if (!rec || h == entry.end() || !h->is_string() || rec->fileHash != toQ(h->get<std::string>())) continue;
            const QString root = store.songs().canonicalTrackId(t);
            if (!rec->owned && _baseOwnSong(peer, root)) continue;
            if (give(root)) serveLyrics.push_back({{"t", toStd(t)}, {"h", toStd(rec->fileHash)}, {"s", rec->size}});
        }
    }
    if (!receiveBlocked) {
        for (const Json& entry : listOf(body, "offerLyrics")) {
            const QString t = needText(entry, "t");
            const QString root = store.songs().canonicalTrackId(t);
            if (!wanted.count(root)) continue;
            const auto h = entry.find("h");
            const auto needed = files.lyricsNeeded(root);
            if (needed && h != entry.end() && h->is_string() && *needed == toQ(h->get<std::string>())) {
                takeLyrics.push_back({{"t", toStd(t)}, {"h", *h}});
            }
        }
    }

    if (!partial) _noteHeldBack(pid, std::nullopt, {});

    std::set<QString> takeRoots;
    for (const Json& e : take) takeRoots.insert(store.songs().canonicalTrackId(toQ(e["t"].get<std::string>())));
    plannedTakes[pid] = takeRoots;

    std::vector<TransferItem> items;
    for (const Json& e : serve) {
        items.push_back({store.songs().canonicalTrackId(toQ(e["t"].get<std::string>())), QStringLiteral("up"),
                         e["s"].get<qint64>()});
    }
    for (const Json& entry : offers) {
        if (!entry.is_object()) continue;
        const auto t = entry.find("t");
        if (t == entry.end() || !t->is_string() || !takeIds.count(toQ(t->get<std::string>()))) continue;
        const auto s = entry.find("s");
        const qint64 size = s != entry.end() ? std::max<qint64>(0, jsonInt64(*s).value_or(0)) : 0;
        items.push_back({store.songs().canonicalTrackId(toQ(t->get<std::string>())), QStringLiteral("down"), size});
    }
    serverPlans[pid] = items;
    TransferEvent planned;
    planned.kind = TransferEventKind::planned;
    planned.deviceId = pid;
    planned.side = QStringLiteral("server");
    planned.items = items;
    _emitEvent(planned);

    if (!partial) {
        std::vector<QString> theirWithheld;
        if (!receiveBlocked) {
            for (const QString& id : strings(body, "withheld")) {
                if (wanted.count(store.songs().canonicalTrackId(id))) theirWithheld.push_back(id);
            }
        }
        files.noteWithheld(pid, theirWithheld);

        std::vector<QString> lacking;
        if (!receiveBlocked) {
            std::set<QString> covered = files.withheldBy(pid);
            for (const Json& entry : offers) {
                if (!entry.is_object()) continue;
                const auto t = entry.find("t");
                const auto f = entry.find("f");
                if (t == entry.end() || !t->is_string() || f == entry.end() || !f->is_string()) continue;
                const QString root = store.songs().canonicalTrackId(toQ(t->get<std::string>()));
                if (files.needsFile(root, toQ(f->get<std::string>()))) covered.insert(root);
            }
            for (const QString& id : strings(body, "editing")) covered.insert(store.songs().canonicalTrackId(id));
            for (const QString& id : wanted) {
                if (covered.count(id)) continue;
                const auto track = store.songs().track(id);
                const auto f = track ? track->fileHash() : std::nullopt;
                if (f && files.needsFile(id, *f)) lacking.push_back(id);
            }
        }
        _noteLacking(pid, lacking);

        std::vector<QString> has;
        for (const Json& entry : offers) {
            if (entry.is_object() && entry.contains("t") && entry["t"].is_string()) {
                has.push_back(toQ(entry["t"].get<std::string>()));
            }
        }
        for (const QString& id : strings(body, "withheld")) has.push_back(id);
        std::vector<QString> needs;
        for (const Json& entry : listOf(body, "want")) {
            if (entry.is_object() && entry.contains("t") && entry["t"].is_string()) {
                needs.push_back(toQ(entry["t"].get<std::string>()));
            }
        }
        for (const QString& id : lackingAt(pid)) needs.push_back(id);
        _notePeer(pid, has, true, needs);
    }

    Json reply = Json::object();
    reply["serve"] = serve;
    reply["take"] = take;
    reply["serveLyrics"] = serveLyrics;
    reply["takeLyrics"] = takeLyrics;
    reply["withheld"] = withheld;
    reply["editing"] = editing;
    if (!own.empty()) reply["own"] = own;
    _node->_reply(request, 200, reply);
}

}  // namespace orlun
