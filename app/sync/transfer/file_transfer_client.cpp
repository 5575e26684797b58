// The steps of one transfer run: what to ask for and offer, the plan request, what the plan
// tells of the peer, then the downloads, the uploads and the lyrics in turn, and the stop
// notice and clean-up after a stop.

#include "core/async.h"
#include "core/clock.h"
#include "core/json_field.h"
#include "sync/node/peer_book.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/device_view.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

namespace orlun {

namespace sp = sync_protocol;

namespace {

QString text(const Json& v) { return v.is_string() ? toQ(v.get<std::string>()) : QString(); }

struct Entry {
    QString t;
    QString f;
    qint64 s = 0;
};
// A plan list of objects with text "t" and "f" (and a number "s"); anything else ends the run.
std::vector<Entry> entries(const Json& list, bool sized) {
    std::vector<Entry> out;
    if (list.is_null()) return out;
    const SyncException bad(QStringLiteral("protocol"), QStringLiteral("計画の形が違う"));
    if (!list.is_array()) throw bad;
    for (const Json& e : list) {
        const Json& t = jsonField(e, "t");
        const Json& f = jsonField(e, "f");
        const Json& s = jsonField(e, "s");
        const std::optional<qint64> size = sized ? jsonInt64(s) : std::optional<qint64>(0);
        if (!t.is_string() || !f.is_string() || !size || *size < 0) throw bad;
        out.push_back({text(t), text(f), *size});
    }
    return out;
}

std::vector<QString> texts(const Json& list) {
    std::vector<QString> out;
    if (!list.is_array()) return out;
    for (const Json& v : list) {
        if (v.is_string()) out.push_back(text(v));
    }
    return out;
}

bool isStop(const QString& r) { return r == QLatin1String("paused") || r == QLatin1String("cancelled"); }

// One file operation of the run, watched to its end even after a stop stopped the run's
// wait for it: its byte count or failure once it has finished.
struct InFlight {
    bool finished = false;
    std::optional<qint64> bytes;
    std::exception_ptr error;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
    void finish() {
        finished = true;
        for (const auto& w : waiters) {
            if (!w->future().isFinished()) w->finish();
        }
        waiters.clear();
    }
};

QCoro::Task<> watch(QCoro::Task<qint64> operation, std::shared_ptr<InFlight> flight) {
    try {
        const qint64 n = co_await std::move(operation);
        flight->bytes = n;
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->finish();
}

// Starts the operation and answers its watch.
std::shared_ptr<InFlight> launchWatched(QCoro::Task<qint64> operation) {
    auto flight = std::make_shared<InFlight>();
    startDetached(watch(std::move(operation), flight));
    return flight;
}

// The operation's byte count, or its failure.
QCoro::Task<qint64> outcomeOf(std::shared_ptr<InFlight> flight) {
    if (!flight->finished) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        flight->waiters.push_back(waiter);
        co_await waiter->future();
    }
    if (flight->error) std::rethrow_exception(flight->error);
    co_return flight->bytes.value_or(0);
}

// Waits until the operation has finished or `ms` of the clock have passed.
QCoro::Task<> waitAtMost(std::shared_ptr<InFlight> flight, Clock& clock, qint64 ms) {
    if (flight->finished) co_return;
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    flight->waiters.push_back(waiter);
    ClockTimer timer(clock);
    timer.start(ms, [waiter] {
        if (!waiter->future().isFinished()) waiter->finish();
    });
    co_await waiter->future();
}

// One transfer run with a peer, from this device's side as the client: the run's state and
// its steps in the order they run. It lives in the frame of FileTransfer::_run, which awaits
// each step at once; after every wait a step checks that the service still exists.
class TransferRun {
public:
    TransferRun(FileTransfer& transfer, PeerHttp& client, SyncControl& control)
        : _ft(transfer),
          _self(&transfer),
          _client(client),
          _control(control),
          _store(transfer.node().store()),
          _files(transfer.files()) {}

    QCoro::Task<TransferReport> run();

private:
    // What a failed file means for the rest of its loop: go on with the next file, stop
    // because the run was stopped, held or cut (the file counts as interrupted), or stop
    // because the link to the peer is gone (the file counts as failed).
    enum class After { next, interrupted, linkDown };

    QString root(const QString& id) const { return _store.songs().canonicalTrackId(id); }
    void checkAlive() const {
        if (!_self) throw SyncException(QStringLiteral("cancelled"));
    }

    void collectWants();
    void collectOffers();
    void collectLyrics();
    QCoro::Task<bool> askPlan();
    void readReply();
    void notePeerFiles();
    std::vector<QString> offeredToBase(const std::set<QString>& takeRoots);
    void emitPlanned();
    QCoro::Task<> downloads();
    QCoro::Task<> uploads();
    QCoro::Task<> exchangeLyrics();
    QCoro::Task<> finish();

    void emitItem(TransferEventKind kind, const QString& t, const QString& direction, qint64 bytes, qint64 size,
                  std::optional<QString> reason);
    static bool stops(const SyncException& e);
    bool heldNow();
    QCoro::Task<std::optional<QString>> stoppedReason(const SyncException* e, QString t, QString f);
    void interrupted(const QString& t, const QString& direction, const QString& reason);
    void failedItem(const QString& t, const QString& direction, const SyncException& e);
    QCoro::Task<After> settle(QString t, QString f, QString direction, std::optional<SyncException> failure,
                              std::exception_ptr other, std::shared_ptr<InFlight> flight, qint64 size);

    FileTransfer& _ft;
    QPointer<FileTransfer> _self;
    PeerHttp& _client;
    SyncControl& _control;
    SyncStore& _store;
    FileLibrary& _files;
    TransferReport _report;

    // What this device asks for and offers.
    std::set<QString> _wanted;
    std::optional<Peer> _peer;
    std::optional<QString> _pid;
    bool _recvBlocked = false;
    bool _sendBlocked = false;
    std::optional<FileLibrary::GivePredicate> _give;
    Json _want = Json::array();
    Json _offer = Json::array();
    Json _withheld = Json::array();
    Json _wantLyrics = Json::array();
    Json _offerLyrics = Json::array();
    Json _editing = Json::array();

    // What the plan answered.
    Json _reply;
    std::vector<Entry> _serve;
    std::vector<Entry> _take;
    std::optional<QString> _stoppedByPeer;
    std::map<QString, QString> _peerHeldBack;
    std::set<QString> _peerEditing;

    // How the files went.
    bool _probed = false;
    std::set<QString> _interruptedDownloads;
    bool _linkFailed = false;
    bool _blocked = false;
    bool _uploadsCut = false;
};

QCoro::Task<TransferReport> TransferRun::run() {
    collectWants();

    // The peer behind the client's certificate: nothing is asked of a held one.
    _peer = _ft.node().book().byFingerprint(_client.fingerprint());
    _pid = _peer ? std::optional<QString>(_peer->deviceId) : std::nullopt;
    if (_peer && _ft.isHeld(_peer->deviceId)) {
        _report.held = true;
        co_return std::move(_report);
    }
    collectOffers();
    collectLyrics();

    auto ask = askPlan();
    if (!co_await std::move(ask)) co_return std::move(_report);
    readReply();
    notePeerFiles();

    // The peer stopped the run for another reason than space: only the lyrics are tidied.
    if (_stoppedByPeer && *_stoppedByPeer != QLatin1String("no_space")) {
        _files.tidyLyrics(_wanted);
        co_return std::move(_report);
    }

    emitPlanned();
    auto down = downloads();
    co_await std::move(down);
    auto up = uploads();
    co_await std::move(up);
    auto lyrics = exchangeLyrics();
    co_await std::move(lyrics);
    auto end = finish();
    co_await std::move(end);
    co_return std::move(_report);
}

// The songs this device wants whose files it lacks, with the hash of an outdated file it
// still has, and whether each is a reclaim or a base's own missing song.
void TransferRun::collectWants() {
    _files.adoptPending();
    _files.remapRevived();
    _wanted = _ft.wantedHere();
    _files.cleanPartials(_wanted, _ft.partialsInUse);
    const std::set<QString> reclaims = _files.reclaimPending();
    for (const QString& t : _wanted) {
        const std::optional<sync::Track> track = _store.songs().track(t);
        const std::optional<QString> f = track ? track->fileHash() : std::nullopt;
        if (!f || !_files.needsFile(t, *f)) continue;
        Json e{{"t", toStd(t)}, {"f", toStd(*f)}, {"h", nullptr}};
        if (const auto rec = _files.record(t)) {
            const QFileInfo info(rec->path);
            if (info.exists() && info.size() == rec->size) e["h"] = toStd(rec->fileHash);
        }
        if (reclaims.count(t)) e["reclaim"] = true;
        if (_files.baseOwnMissing(t)) e["om"] = true;
        _want.push_back(e);
    }
}

// What this device offers: each present song once under its canonical id, the ones the
// peer may not have listed as withheld, and a base's own songs marked as such.
void TransferRun::collectOffers() {
    _recvBlocked = _peer && _ft.receiveBlockedFrom(_peer->deviceId);
    _sendBlocked = _peer && _ft.sendBlockedTo(_peer->deviceId);
    if (_recvBlocked) _want = Json::array();
    if (_peer) _give = _files.giveFilter(_peer->deviceId);
    if (_sendBlocked) return;
    std::set<QString> seen;
    for (const auto& [id, rec] : _files.presentAll()) {
        const QString r = root(id);
        if (seen.count(r)) continue;
        const std::optional<sync::Track> track = _store.songs().track(r);
        if (!track || track->deleted()) continue;
        if (_peer && _ft._withholdFromOwnerBase(*_peer, r, rec.fileHash)) {
            if (_give && !(*_give)(r)) continue;
            _offer.push_back(Json{{"t", toStd(r)}, {"f", toStd(rec.fileHash)}, {"s", rec.size}, {"own", true}});
            continue;
        }
        seen.insert(r);
        if (!_give || (*_give)(r)) {
            _offer.push_back(Json{{"t", toStd(r)}, {"f", toStd(rec.fileHash)}, {"s", rec.size}});
        } else {
            _withheld.push_back(toStd(r));
        }
    }
}

// The lyrics this device wants and offers, and the songs it is editing.
void TransferRun::collectLyrics() {
    _files.tidyLyrics(_wanted);
    if (!_recvBlocked) {
        for (const auto& [id, h] : _files.lyricsWanted(_wanted)) {
            _wantLyrics.push_back(Json{{"t", toStd(id)}, {"h", toStd(h)}});
        }
    }
    if (!_sendBlocked) {
        for (const auto& [id, rec] : _files.lyricsToOffer()) {
            if (!rec.owned && _peer && _ft._baseOwnSong(*_peer, root(id))) continue;
            if (_give && !(*_give)(root(id))) continue;
            _offerLyrics.push_back(Json{{"t", toStd(id)}, {"h", toStd(rec.fileHash)}, {"s", rec.size}});
        }
    }
    if (!_sendBlocked) {
        for (const QString& id : _files.editingTrackIds()) _editing.push_back(toStd(id));
    }
}

// Asks the peer for the plan; false when a stop of the user or the peer ended the run.
QCoro::Task<bool> TransferRun::askPlan() {
    try {
        _control.check();
        auto ask = _control.guard(_client.postJson(QLatin1String(sp::kPlan),
                                                   Json{{"want", _want}, {"offer", _offer}, {"wantLyrics", _wantLyrics},
                                                        {"offerLyrics", _offerLyrics}, {"withheld", _withheld},
                                                        {"editing", _editing}}));
        _reply = co_await std::move(ask);
    } catch (const SyncException& e) {
        std::optional<QString> why = _control.reason();
        if (!why && isStop(e.reason())) why = e.reason();
        if (!why) throw;
        _report.stopped = why;
        co_return false;
    }
    checkAlive();
    co_return true;
}

// The plan's files in the directions that are not blocked, and what the reply tells of the
// peer: its stop, what it holds back, what it is editing, and how many wanted songs it lacks.
void TransferRun::readReply() {
    if (_recvBlocked) {
        _reply["serve"] = Json::array();
        _reply["serveLyrics"] = Json::array();
    }
    if (_sendBlocked) {
        _reply["take"] = Json::array();
        _reply["takeLyrics"] = Json::array();
    }
    _serve = entries(jsonField(_reply, "serve"), true);
    _take = entries(jsonField(_reply, "take"), false);

    const Json& stoppedJson = jsonField(_reply, "stopped");
    _stoppedByPeer = stoppedJson.is_string() ? std::optional<QString>(text(stoppedJson)) : std::nullopt;
    if (jsonField(_reply, "heldBack").is_object()) {
        for (const auto& [k, v] : jsonField(_reply, "heldBack").items()) {
            if (v.is_string()) _peerHeldBack[root(toQ(k))] = text(v);
        }
    }
    for (const auto& [k, v] : _peerHeldBack) _report.heldBack[k] = v;
    if (_peer) _ft._noteHeldBack(_peer->deviceId, _stoppedByPeer, _peerHeldBack);
    for (const QString& id : texts(jsonField(_reply, "editing"))) _peerEditing.insert(root(id));
    if (!_stoppedByPeer) {
        std::set<QString> wantRoots;
        for (const Json& w : _want) wantRoots.insert(root(text(w["t"])));
        qint64 editingWanted = 0;
        for (const QString& r : wantRoots) editingWanted += _peerEditing.count(r);
        const Json& replyWithheld = jsonField(_reply, "withheld");
        const qint64 lacks = qint64(_want.size()) - qint64(_serve.size()) -
                             qint64(replyWithheld.is_array() ? replyWithheld.size() : 0) - editingWanted;
        _report.peerLacks = std::max<qint64>(0, lacks);
    }
    if (_peer) {
        const std::set<QString> wantedNow = _ft.wantedHere();
        std::set<QString> listed;
        auto note = [&](const QString& id) {
            if (wantedNow.count(id) && listed.insert(id).second) _report.editing.push_back(id);
        };
        for (const QString& id : _files.editingTrackIds()) note(id);
        for (const QString& id : _peerEditing) note(id);
    }
}

// What the plan teaches of the peer's files: what it withholds, which wanted songs it lacks,
// what it has and what it needs.
void TransferRun::notePeerFiles() {
    if (!_peer || _stoppedByPeer) return;
    const QString& deviceId = _peer->deviceId;
    const std::vector<QString> replyWithheld =
        _recvBlocked ? std::vector<QString>{} : texts(jsonField(_reply, "withheld"));
    _files.noteWithheld(deviceId, replyWithheld);
    std::set<QString> serveRoots;
    for (const Entry& e : _serve) serveRoots.insert(root(e.t));
    std::vector<QString> lacking;
    if (!_recvBlocked) {
        const std::set<QString> withheldBy = _files.withheldBy(deviceId);
        for (const Json& w : _want) {
            const QString t = text(w["t"]);
            const QString r = root(t);
            if (!serveRoots.count(r) && !withheldBy.count(r) && !_peerEditing.count(r)) lacking.push_back(t);
        }
    }
    _ft._noteLacking(deviceId, lacking);
    std::vector<QString> has;
    for (const Entry& e : _serve) has.push_back(e.t);
    for (const QString& id : texts(jsonField(_reply, "withheld"))) has.push_back(id);
    if (!_sendBlocked && _peer->role == QLatin1String("base")) {
        std::set<QString> takeRoots;
        for (const Entry& e : _take) takeRoots.insert(root(e.t));
        for (const QString& t : offeredToBase(takeRoots)) has.push_back(t);
    }
    std::vector<QString> needs;
    for (const Entry& e : _take) needs.push_back(e.t);
    for (const auto& [k, v] : _peerHeldBack) needs.push_back(k);
    for (const QString& id : _ft.lackingAt(deviceId)) needs.push_back(id);
    _ft._notePeer(deviceId, has, true, needs);
}

// The offered songs a base peer did not take although it would keep them (it mirrors or
// owns a creator of each, and does not exclude it): the base has them already.
std::vector<QString> TransferRun::offeredToBase(const std::set<QString>& takeRoots) {
    std::vector<QString> has;
    const std::shared_ptr<DeviceView> view = _store.selection().deviceView();
    for (const Json& o : _offer) {
        if (o.contains("own")) continue;
        const QString t = text(o["t"]);
        if (takeRoots.count(root(t)) || view->isExcludedOn(_peer->deviceId, root(t))) continue;
        bool baseWants = false;
        for (const QString& c : _store.songs().creatorsOf(t)) {
            if (c == _peer->deviceId || view->roleOf(c) != QLatin1String("base") ||
                view->mirrorsFrom(_peer->deviceId, c)) {
                baseWants = true;
                break;
            }
        }
        if (baseWants) has.push_back(t);
    }
    return has;
}

void TransferRun::emitPlanned() {
    TransferEvent planned;
    planned.kind = TransferEventKind::planned;
    planned.deviceId = _pid;
    planned.side = QStringLiteral("client");
    for (const Entry& e : _serve) planned.items.push_back({root(e.t), QStringLiteral("down"), e.s});
    for (const Entry& e : _take) {
        const auto rec = _files.presentToServe(e.t);
        planned.items.push_back({root(e.t), QStringLiteral("up"), rec ? rec->size : 0});
    }
    _ft._emit(planned);
}

void TransferRun::emitItem(TransferEventKind kind, const QString& t, const QString& direction, qint64 bytes,
                           qint64 size, std::optional<QString> reason) {
    TransferEvent e;
    e.kind = kind;
    e.deviceId = _pid;
    e.side = QStringLiteral("client");
    e.trackId = root(t);
    e.direction = direction;
    e.bytes = bytes;
    e.size = size;
    e.reason = std::move(reason);
    _ft._emit(e);
}

// A failure that ends the run's file loops: the link is gone or the peer needs an update.
bool TransferRun::stops(const SyncException& e) {
    return e.reason() == QLatin1String("network") || e.reason() == QLatin1String("tls") ||
           e.reason() == QLatin1String("update_required");
}

bool TransferRun::heldNow() {
    if (_peer && _ft.isHeld(_peer->deviceId)) {
        _report.held = true;
        return true;
    }
    return false;
}

// A stop reason for a failed item: the user's, the peer's, or a pause found by probing
// (once a run, on the first network failure).
QCoro::Task<std::optional<QString>> TransferRun::stoppedReason(const SyncException* e, QString t, QString f) {
    if (auto why = _control.reason()) co_return why;
    if (e && isStop(e->reason())) co_return e->reason();
    if (e && e->reason() == QLatin1String("network") && !_probed) {
        _probed = true;
        auto probe = _ft._peerHolding(_client, t, f);
        if (co_await std::move(probe)) co_return QStringLiteral("paused");
    }
    co_return std::nullopt;
}

void TransferRun::interrupted(const QString& t, const QString& direction, const QString& reason) {
    _report.stopped = reason;
    if (direction == QLatin1String("down")) _interruptedDownloads.insert(t);
    _report.interrupted.push_back(t);
    emitItem(TransferEventKind::interrupted, t, direction, 0, 0, reason);
}

void TransferRun::failedItem(const QString& t, const QString& direction, const SyncException& e) {
    _report.failed[t] = e.toString();
    emitItem(TransferEventKind::failed, t, direction, 0, 0, e.reason());
}

// Records a file whose operation failed (or whose wait a stop ended) and answers what it
// means for the rest of its loop.
QCoro::Task<TransferRun::After> TransferRun::settle(QString t, QString f, QString direction,
                                                    std::optional<SyncException> failure, std::exception_ptr other,
                                                    std::shared_ptr<InFlight> flight, qint64 size) {
    auto ask = stoppedReason(failure ? &*failure : nullptr, t, f);
    const std::optional<QString> why = co_await std::move(ask);
    checkAlive();
    if (!why && other) std::rethrow_exception(other);
    if (why) {
        _report.stopped = *why;
        // The stop ended the run's wait, not the operation: a file that is being
        // checked or placed may still arrive, and then it counts as done.
        if (!flight->finished) {
            auto wait = waitAtMost(flight, _ft.node().clock(), FileTransfer::kStopWaitMs);
            co_await std::move(wait);
            checkAlive();
        }
        if (flight->finished && !flight->error) {
            const qint64 bytes = flight->bytes.value_or(0);
            if (direction == QLatin1String("down")) {
                if (!_files.lastPlacementDiscarded) _report.received.push_back(t);
                _report.bytesReceived += bytes;
            } else {
                if (!_ft.lastUploadDiscarded) _report.sent.push_back(t);
                _ft._peerGotIt(_pid, t);
                _report.bytesSent += bytes;
            }
            emitItem(TransferEventKind::done, t, direction, size, size, std::nullopt);
            co_return After::interrupted;
        }
        interrupted(t, direction, *why);
        co_return After::interrupted;
    }
    if (failure->reason() == QLatin1String("editing")) {
        emitItem(TransferEventKind::interrupted, t, direction, 0, 0, QStringLiteral("editing"));
        co_return After::next;
    }
    failedItem(t, direction, *failure);
    co_return stops(*failure) ? After::linkDown : After::next;
}

// The files the peer serves, one after another until a stop, a hold or a lost link.
QCoro::Task<> TransferRun::downloads() {
    for (const Entry& e : _serve) {
        if (auto why = _control.reason()) {
            _report.stopped = why;
            break;
        }
        if (heldNow()) break;
        std::optional<SyncException> failure;
        std::exception_ptr other;
        const std::shared_ptr<InFlight> flight = launchWatched(_ft._download(_client, e.t, e.f, e.s, _pid));
        try {
            auto fetch = _control.guard(outcomeOf(flight));
            const qint64 got = co_await std::move(fetch);
            checkAlive();
            _report.bytesReceived += got;
            if (!_files.lastPlacementDiscarded) _report.received.push_back(e.t);
            emitItem(TransferEventKind::done, e.t, QStringLiteral("down"), e.s, e.s, std::nullopt);
            continue;
        } catch (const SyncException& x) {
            failure = x;
        } catch (...) {
            other = std::current_exception();
        }
        auto settled = settle(e.t, e.f, QStringLiteral("down"), failure, other, flight, e.s);
        const After after = co_await std::move(settled);
        if (after == After::next) continue;
        if (after == After::linkDown) {
            _linkFailed = true;
            _blocked = failure->reason() == QLatin1String("update_required");
        }
        break;
    }
}

// The files the peer takes, unless the downloads were cut; a sent file shows the link works.
QCoro::Task<> TransferRun::uploads() {
    _uploadsCut = _blocked || _report.stopped || _report.held;
    for (const Entry& e : _take) {
        if (_uploadsCut) break;
        if (auto why = _control.reason()) {
            _report.stopped = why;
            _uploadsCut = true;
            break;
        }
        if (heldNow()) {
            _uploadsCut = true;
            break;
        }
        const auto rec = _files.presentToServe(e.t);
        const qint64 size = rec ? rec->size : 0;
        std::optional<SyncException> failure;
        std::exception_ptr other;
        const std::shared_ptr<InFlight> flight = launchWatched(_ft._upload(_client, e.t, e.f, _pid));
        try {
            auto send = _control.guard(outcomeOf(flight));
            const qint64 sent = co_await std::move(send);
            checkAlive();
            _report.bytesSent += sent;
            if (!_ft.lastUploadDiscarded) _report.sent.push_back(e.t);
            _ft._peerGotIt(_pid, e.t);
            emitItem(TransferEventKind::done, e.t, QStringLiteral("up"), size, size, std::nullopt);
            _linkFailed = false;
            continue;
        } catch (const SyncException& x) {
            failure = x;
        } catch (...) {
            other = std::current_exception();
        }
        auto settled = settle(e.t, e.f, QStringLiteral("up"), failure, other, flight, size);
        const After after = co_await std::move(settled);
        if (after == After::next) continue;
        _uploadsCut = true;
        break;
    }
}

// Why the run stopped, then the lyrics exchange when nothing was cut.
QCoro::Task<> TransferRun::exchangeLyrics() {
    if (auto why = _control.reason(); why && !_report.held) _report.stopped = why;
    if (_uploadsCut || _linkFailed || _report.stopped || heldNow()) co_return;
    auto lyrics = _ft._exchangeLyrics(_client, _reply, _report, &TransferRun::stops, _control,
                                      [this] { return heldNow(); });
    co_await std::move(lyrics);
    checkAlive();
}

// After a cancel the partials of the cut downloads go; after a stop the peer hears which
// files were cut, in its own directions.
QCoro::Task<> TransferRun::finish() {
    if (_report.stopped == QStringLiteral("cancelled")) {
        for (const Entry& e : _serve) {
            if (!_interruptedDownloads.count(e.t)) continue;
            const QString partial = _files.partialPath(e.t, e.f);
            if (!_ft.partialsInUse.count(partial)) QFile::remove(partial);
        }
    }
    if (auto why = _control.reason(); why && !_report.interrupted.empty()) {
        std::set<QString> served;
        for (const Entry& e : _serve) served.insert(e.t);
        std::vector<std::pair<QString, QString>> items;
        for (const QString& id : _report.interrupted) {
            items.push_back({id, served.count(id) ? QStringLiteral("up") : QStringLiteral("down")});
        }
        auto tell = _ft._tellStopped(_client, _pid, *why, items);
        co_await std::move(tell);
        checkAlive();
    }
    _files.tidyLyrics(_wanted);
}

}  // namespace

QCoro::Task<TransferReport> FileTransfer::_run(PeerHttp& client, SyncControl& control) {
    TransferRun run(*this, client, control);
    auto steps = run.run();
    co_return co_await std::move(steps);
}

}  // namespace orlun
