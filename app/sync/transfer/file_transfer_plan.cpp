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

// The server's answer to one plan request: the state its steps share and the steps in the
// order they run. Everything after the request body has been read happens at once.
class PlanAnswer {
public:
    PlanAnswer(FileTransfer& transfer, const Peer& peer, const Json& body)
        : _ft(transfer),
          _store(transfer.node().store()),
          _files(transfer.files()),
          _peer(peer),
          _pid(peer.deviceId),
          _body(body),
          _partial(isTrue(body, "partial")) {}

    // Answers the plan and records what it teaches of the peer.
    Json answer();

private:
    QString canonical(const QString& id) const { return _store.songs().canonicalTrackId(id); }
    void serveWanted();
    void filterOffers();
    void takeOffered();
    void exchangeLyrics();
    void recordPlan();
    void notePeerFiles();
    std::vector<QString> lackingHere();

    FileTransfer& _ft;
    SyncStore& _store;
    FileLibrary& _files;
    const Peer& _peer;
    const QString& _pid;
    const Json& _body;
    const bool _partial;

    std::set<QString> _wanted;
    FileLibrary::GivePredicate _give;
    bool _sendBlocked = false;
    bool _receiveBlocked = false;

    Json _serve = Json::array();
    Json _take = Json::array();
    Json _serveLyrics = Json::array();
    Json _takeLyrics = Json::array();
    Json _withheld = Json::array();
    Json _editing = Json::array();
    Json _own = Json::array();
    // The client's offers that count, and the ids of those taken.
    Json _offers = Json::array();
    std::set<QString> _takeIds;
};

Json PlanAnswer::answer() {
    _files.adoptPending();
    _files.remapRevived();
    _ft.stopNotices.erase(_pid);
    _ft.recentFailures.erase(_pid);
    _wanted = _ft.wantedHere();
    _files.tidyLyrics(_wanted);

    _give = _files.giveFilter(_pid);
    _sendBlocked = _ft.sendBlockedTo(_pid);
    _receiveBlocked = _ft.receiveBlockedFrom(_pid);

    serveWanted();
    filterOffers();
    takeOffered();
    exchangeLyrics();
    if (!_partial) _ft._noteHeldBack(_pid, std::nullopt, {});
    recordPlan();
    if (!_partial) notePeerFiles();

    Json reply = Json::object();
    reply["serve"] = _serve;
    reply["take"] = _take;
    reply["serveLyrics"] = _serveLyrics;
    reply["takeLyrics"] = _takeLyrics;
    reply["withheld"] = _withheld;
    reply["editing"] = _editing;
    if (!_own.empty()) reply["own"] = _own;
    return reply;
}

// The songs the client wants that this device serves; the others are listed as being
// edited here, as the client's own (a base keeps them), or as withheld from it.
void PlanAnswer::serveWanted() {
    if (_sendBlocked) return;
    for (const Json& entry : listOf(_body, "want")) {
        const QString t = needText(entry, "t");
        const QString root = canonical(t);
        const bool edited = _files.isEditing(t);
        const auto rec = edited ? std::nullopt : _files.present(t);
        if (edited || !rec) {
            if (_files.isEditing(root)) _editing.push_back(toStd(root));
            continue;
        }
        const bool reclaim = isTrue(entry, "reclaim");
        if (!(reclaim || (!isTrue(entry, "om") && !_ft._withholdFromOwnerBase(_peer, root, rec->fileHash)))) {
            _own.push_back(toStd(root));
            continue;
        }
        if (!_give(root)) {
            _withheld.push_back(toStd(root));
            continue;
        }
        const auto h = entry.find("h");
        if (h != entry.end() && !h->is_null()) {
            const auto track = _store.songs().track(root);
            const std::optional<QString> current = track ? track->fileHash() : std::nullopt;
            const QString held = h->is_string() ? toQ(h->get<std::string>()) : QString();
            if (rec->fileHash == held || std::optional(rec->fileHash) != current) continue;
        }
        _serve.push_back({{"t", toStd(t)}, {"f", toStd(rec->fileHash)}, {"s", rec->size}});
    }
}

// Songs the client offers, without its own songs that belong to no pending reclaim.
void PlanAnswer::filterOffers() {
    const auto it = _body.find("offer");
    if (it == _body.end() || !it->is_array()) return;
    const std::set<QString> reclaiming = _files.reclaimPending();
    std::map<QString, bool> ownMissing;
    for (const Json& entry : *it) {
        if (entry.is_object()) {
            const auto t = entry.find("t");
            const bool keep = t != entry.end() && t->is_string() &&
                              reclaiming.count(canonical(toQ(t->get<std::string>())));
            if (!keep) {
                if (isTrue(entry, "own")) continue;
                if (t != entry.end() && t->is_string()) {
                    const QString id = toQ(t->get<std::string>());
                    auto m = ownMissing.find(id);
                    if (m == ownMissing.end()) m = ownMissing.emplace(id, _files.baseOwnMissing(id)).first;
                    if (m->second) continue;
                }
            }
        }
        _offers.push_back(entry);
    }
}

// The offered songs this device wants and lacks the file of.
void PlanAnswer::takeOffered() {
    if (_receiveBlocked) return;
    for (const Json& entry : _offers) {
        const QString t = needText(entry, "t");
        const QString f = needText(entry, "f");
        const QString root = canonical(t);
        if (!_wanted.count(root)) continue;
        if (_files.needsFile(root, f)) {
            _take.push_back({{"t", toStd(t)}, {"f", toStd(f)}});
            _takeIds.insert(t);
        }
    }
}

// The lyrics files served (the client's copy is the one here) and taken (the one needed).
void PlanAnswer::exchangeLyrics() {
    if (!_sendBlocked) {
        for (const Json& entry : listOf(_body, "wantLyrics")) {
            const QString t = needText(entry, "t");
            const auto rec = _files.presentLyrics(t);
            const auto h = entry.find("h");
            if (!rec || h == entry.end() || !h->is_string() || rec->fileHash != toQ(h->get<std::string>())) continue;
            const QString root = canonical(t);
            if (!rec->owned && _ft._baseOwnSong(_peer, root)) continue;
            if (_give(root)) _serveLyrics.push_back({{"t", toStd(t)}, {"h", toStd(rec->fileHash)}, {"s", rec->size}});
        }
    }
    if (!_receiveBlocked) {
        for (const Json& entry : listOf(_body, "offerLyrics")) {
            const QString t = needText(entry, "t");
            const QString root = canonical(t);
            if (!_wanted.count(root)) continue;
            const auto h = entry.find("h");
            const auto needed = _files.lyricsNeeded(root);
            if (needed && h != entry.end() && h->is_string() && *needed == toQ(h->get<std::string>())) {
                _takeLyrics.push_back({{"t", toStd(t)}, {"h", *h}});
            }
        }
    }
}

// The planned takes and items of this peer's session, and the planned event.
void PlanAnswer::recordPlan() {
    std::set<QString> takeRoots;
    for (const Json& e : _take) takeRoots.insert(canonical(toQ(e["t"].get<std::string>())));
    _ft.plannedTakes[_pid] = takeRoots;

    std::vector<TransferItem> items;
    for (const Json& e : _serve) {
        items.push_back({canonical(toQ(e["t"].get<std::string>())), QStringLiteral("up"), e["s"].get<qint64>()});
    }
    for (const Json& entry : _offers) {
        if (!entry.is_object()) continue;
        const auto t = entry.find("t");
        if (t == entry.end() || !t->is_string() || !_takeIds.count(toQ(t->get<std::string>()))) continue;
        const auto s = entry.find("s");
        const qint64 size = s != entry.end() ? std::max<qint64>(0, jsonInt64(*s).value_or(0)) : 0;
        items.push_back({canonical(toQ(t->get<std::string>())), QStringLiteral("down"), size});
    }
    _ft.serverPlans[_pid] = items;
    TransferEvent planned;
    planned.kind = TransferEventKind::planned;
    planned.deviceId = _pid;
    planned.side = QStringLiteral("server");
    planned.items = items;
    _ft._emitEvent(planned);
}

// What a full plan teaches of the peer's files: what it withholds, which wanted songs it
// lacks, what it has and what it needs.
void PlanAnswer::notePeerFiles() {
    std::vector<QString> theirWithheld;
    if (!_receiveBlocked) {
        for (const QString& id : strings(_body, "withheld")) {
            if (_wanted.count(canonical(id))) theirWithheld.push_back(id);
        }
    }
    _files.noteWithheld(_pid, theirWithheld);
    _ft._noteLacking(_pid, lackingHere());

    std::vector<QString> has;
    for (const Json& entry : _offers) {
        if (entry.is_object() && entry.contains("t") && entry["t"].is_string()) {
            has.push_back(toQ(entry["t"].get<std::string>()));
        }
    }
    for (const QString& id : strings(_body, "withheld")) has.push_back(id);
    std::vector<QString> needs;
    for (const Json& entry : listOf(_body, "want")) {
        if (entry.is_object() && entry.contains("t") && entry["t"].is_string()) {
            needs.push_back(toQ(entry["t"].get<std::string>()));
        }
    }
    for (const QString& id : _ft.lackingAt(_pid)) needs.push_back(id);
    _ft._notePeer(_pid, has, true, needs);
}

// The wanted songs whose files this device lacks and the peer neither offered, withheld
// nor is editing; read after the peer's withheld list has been noted.
std::vector<QString> PlanAnswer::lackingHere() {
    std::vector<QString> lacking;
    if (_receiveBlocked) return lacking;
    std::set<QString> covered = _files.withheldBy(_pid);
    for (const Json& entry : _offers) {
        if (!entry.is_object()) continue;
        const auto t = entry.find("t");
        const auto f = entry.find("f");
        if (t == entry.end() || !t->is_string() || f == entry.end() || !f->is_string()) continue;
        const QString root = canonical(toQ(t->get<std::string>()));
        if (_files.needsFile(root, toQ(f->get<std::string>()))) covered.insert(root);
    }
    for (const QString& id : strings(_body, "editing")) covered.insert(canonical(id));
    for (const QString& id : _wanted) {
        if (covered.count(id)) continue;
        const auto track = _store.songs().track(id);
        const auto f = track ? track->fileHash() : std::nullopt;
        if (f && _files.needsFile(id, *f)) lacking.push_back(id);
    }
    return lacking;
}

}  // namespace

QCoro::Task<> FileTransfer::_plan(HttpRequest& request, const Peer& peerRef) {
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    auto read = _node->readJson(request);
    const Json body = co_await std::move(read);
    if (!self || _closed) co_return;
    PlanAnswer plan(*this, peer, body);
    const Json reply = plan.answer();
    _node->_reply(request, 200, reply);
}

}  // namespace orlun
