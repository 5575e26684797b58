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

}  // namespace

QCoro::Task<TransferReport> FileTransfer::_run(PeerHttp& client, SyncControl& control) {
    QPointer<FileTransfer> self(this);
    SyncStore& store = _node->store();
    TransferReport report;
    const auto root = [&store](const QString& id) { return store.songs().canonicalTrackId(id); };

    // What this device wants.
    _files->adoptPending();
    _files->remapRevived();
    const std::set<QString> wanted = wantedHere();
    _files->cleanPartials(wanted, partialsInUse);
    const std::set<QString> reclaims = _files->reclaimPending();
    Json want = Json::array();
    for (const QString& t : wanted) {
        const std::optional<sync::Track> track = store.songs().track(t);
        const std::optional<QString> f = track ? track->fileHash() : std::nullopt;
        if (!f || !_files->needsFile(t, *f)) continue;
        Json e{{"t", toStd(t)}, {"f", toStd(*f)}, {"h", nullptr}};
        if (const auto rec = _files->record(t)) {
            const QFileInfo info(rec->path);
            if (info.exists() && info.size() == rec->size) e["h"] = toStd(rec->fileHash);
        }
        if (reclaims.count(t)) e["reclaim"] = true;
        if (_files->baseOwnMissing(t)) e["om"] = true;
        want.push_back(e);
    }

    // The peer behind the client's certificate: held, or blocked in either direction.
    const std::optional<Peer> peer = _node->book().byFingerprint(client.fingerprint());
    const std::optional<QString> pid = peer ? std::optional<QString>(peer->deviceId) : std::nullopt;
    if (peer && isHeld(peer->deviceId)) {
        report.held = true;
        co_return report;
    }
    const bool recvBlocked = peer && receiveBlockedFrom(peer->deviceId);
    const bool sendBlocked = peer && sendBlockedTo(peer->deviceId);
    if (recvBlocked) want = Json::array();
    const std::optional<FileLibrary::GivePredicate> give =
        peer ? std::optional<FileLibrary::GivePredicate>(_files->giveFilter(peer->deviceId)) : std::nullopt;

    // What this device offers.
    Json offer = Json::array();
    Json withheld = Json::array();
    if (!sendBlocked) {
        std::set<QString> seen;
        for (const auto& [id, rec] : _files->presentAll()) {
            const QString r = root(id);
            if (seen.count(r)) continue;
            const std::optional<sync::Track> track = store.songs().track(r);
            if (!track || track->deleted()) continue;
            if (peer && _withholdFromOwnerBase(*peer, r, rec.fileHash)) {
                if (give && !(*give)(r)) continue;
                offer.push_back(Json{{"t", toStd(r)}, {"f", toStd(rec.fileHash)}, {"s", rec.size}, {"own", true}});
                continue;
            }
            seen.insert(r);
            if (!give || (*give)(r)) {
                offer.push_back(Json{{"t", toStd(r)}, {"f", toStd(rec.fileHash)}, {"s", rec.size}});
            } else {
                withheld.push_back(toStd(r));
            }
        }
    }
    // The lyrics this device wants.
    _files->tidyLyrics(wanted);
    Json wantLyrics = Json::array();
    if (!recvBlocked) {
        for (const auto& [id, h] : _files->lyricsWanted(wanted)) wantLyrics.push_back(Json{{"t", toStd(id)}, {"h", toStd(h)}});
    }
    Json offerLyrics = Json::array();
    if (!sendBlocked) {
        for (const auto& [id, rec] : _files->lyricsToOffer()) {
            if (!rec.owned && peer && _baseOwnSong(*peer, root(id))) continue;
            if (give && !(*give)(root(id))) continue;
            offerLyrics.push_back(Json{{"t", toStd(id)}, {"h", toStd(rec.fileHash)}, {"s", rec.size}});
        }
    }
    Json editing = Json::array();
    if (!sendBlocked) {
        for (const QString& id : _files->editingTrackIds()) editing.push_back(toStd(id));
    }

    // The plan.
    Json reply;
    try {
        control.check();
        auto ask = control.guard(client.postJson(QLatin1String(sp::kPlan),
                                                 Json{{"want", want}, {"offer", offer}, {"wantLyrics", wantLyrics},
                                                      {"offerLyrics", offerLyrics}, {"withheld", withheld},
                                                      {"editing", editing}}));
        reply = co_await std::move(ask);
    } catch (const SyncException& e) {
        std::optional<QString> why = control.reason();
        if (!why && isStop(e.reason())) why = e.reason();
        if (!why) throw;
        report.stopped = why;
        co_return report;
    }
    if (!self) throw SyncException(QStringLiteral("cancelled"));

    // The reply.
    if (recvBlocked) {
        reply["serve"] = Json::array();
        reply["serveLyrics"] = Json::array();
    }
    if (sendBlocked) {
        reply["take"] = Json::array();
        reply["takeLyrics"] = Json::array();
    }
    const std::vector<Entry> serve = entries(jsonField(reply, "serve"), true);
    const std::vector<Entry> take = entries(jsonField(reply, "take"), false);

    // What the reply tells of the peer.
    const Json& stoppedJson = jsonField(reply, "stopped");
    const std::optional<QString> stoppedByPeer =
        stoppedJson.is_string() ? std::optional<QString>(text(stoppedJson)) : std::nullopt;
    std::map<QString, QString> peerHeldBack;
    if (jsonField(reply, "heldBack").is_object()) {
        for (const auto& [k, v] : jsonField(reply, "heldBack").items()) {
            if (v.is_string()) peerHeldBack[root(toQ(k))] = text(v);
        }
    }
    for (const auto& [k, v] : peerHeldBack) report.heldBack[k] = v;
    if (peer) _noteHeldBack(peer->deviceId, stoppedByPeer, peerHeldBack);
    std::set<QString> peerEditing;
    for (const QString& id : texts(jsonField(reply, "editing"))) peerEditing.insert(root(id));
    if (!stoppedByPeer) {
        std::set<QString> wantRoots;
        for (const Json& w : want) wantRoots.insert(root(text(w["t"])));
        qint64 editingWanted = 0;
        for (const QString& r : wantRoots) editingWanted += peerEditing.count(r);
        const qint64 lacks = qint64(want.size()) - qint64(serve.size()) -
                             qint64(jsonField(reply, "withheld").is_array() ? jsonField(reply, "withheld").size() : 0) -
                             editingWanted;
        report.peerLacks = std::max<qint64>(0, lacks);
    }
    if (peer) {
        const std::set<QString> wantedNow = wantedHere();
        std::set<QString> listed;
        auto note = [&](const QString& id) {
            if (wantedNow.count(id) && listed.insert(id).second) report.editing.push_back(id);
        };
        for (const QString& id : _files->editingTrackIds()) note(id);
        for (const QString& id : peerEditing) note(id);
    }
    if (peer && !stoppedByPeer) {
        const std::vector<QString> replyWithheld = recvBlocked ? std::vector<QString>{} : texts(jsonField(reply, "withheld"));
        _files->noteWithheld(peer->deviceId, replyWithheld);
        std::set<QString> serveRoots;
        for (const Entry& e : serve) serveRoots.insert(root(e.t));
        std::vector<QString> lacking;
        if (!recvBlocked) {
            const std::set<QString> withheldBy = _files->withheldBy(peer->deviceId);
            for (const Json& w : want) {
                const QString t = text(w["t"]);
                const QString r = root(t);
                if (!serveRoots.count(r) && !withheldBy.count(r) && !peerEditing.count(r)) lacking.push_back(t);
            }
        }
        _noteLacking(peer->deviceId, lacking);
        std::vector<QString> has;
        for (const Entry& e : serve) has.push_back(e.t);
        for (const QString& id : texts(jsonField(reply, "withheld"))) has.push_back(id);
        if (!sendBlocked && peer->role == QLatin1String("base")) {
            std::set<QString> takeRoots;
            for (const Entry& e : take) takeRoots.insert(root(e.t));
            const std::shared_ptr<DeviceView> view = store.selection().deviceView();
            for (const Json& o : offer) {
                if (o.contains("own")) continue;
                const QString t = text(o["t"]);
                if (takeRoots.count(root(t)) || view->isExcludedOn(peer->deviceId, root(t))) continue;
                bool baseWants = false;
                for (const QString& c : store.songs().creatorsOf(t)) {
                    if (c == peer->deviceId || view->roleOf(c) != QLatin1String("base") ||
                        view->mirrorsFrom(peer->deviceId, c)) {
                        baseWants = true;
                        break;
                    }
                }
                if (baseWants) has.push_back(t);
            }
        }
        std::vector<QString> needs;
        for (const Entry& e : take) needs.push_back(e.t);
        for (const auto& [k, v] : peerHeldBack) needs.push_back(k);
        for (const QString& id : lackingAt(peer->deviceId)) needs.push_back(id);
        _notePeer(peer->deviceId, has, true, needs);
    }

    // The peer stopped the run for another reason than space: only the lyrics are tidied.
    if (stoppedByPeer && *stoppedByPeer != QLatin1String("no_space")) {
        _files->tidyLyrics(wanted);
        co_return report;
    }

    // The planned items.
    {
        TransferEvent planned;
        planned.kind = TransferEventKind::planned;
        planned.deviceId = pid;
        planned.side = QStringLiteral("client");
        for (const Entry& e : serve) planned.items.push_back({root(e.t), QStringLiteral("down"), e.s});
        for (const Entry& e : take) {
            const auto rec = _files->presentToServe(e.t);
            planned.items.push_back({root(e.t), QStringLiteral("up"), rec ? rec->size : 0});
        }
        _emit(planned);
    }

    const auto emitItem = [&](TransferEventKind kind, const QString& t, const QString& direction, qint64 bytes,
                              qint64 size, std::optional<QString> reason) {
        TransferEvent e;
        e.kind = kind;
        e.deviceId = pid;
        e.side = QStringLiteral("client");
        e.trackId = root(t);
        e.direction = direction;
        e.bytes = bytes;
        e.size = size;
        e.reason = std::move(reason);
        _emit(e);
    };
    const auto stops = [](const SyncException& e) {
        return e.reason() == QLatin1String("network") || e.reason() == QLatin1String("tls") ||
               e.reason() == QLatin1String("update_required");
    };
    const auto heldNow = [&]() {
        if (peer && isHeld(peer->deviceId)) {
            report.held = true;
            return true;
        }
        return false;
    };
    bool probed = false;
    std::set<QString> interruptedDownloads;
    // A stop reason for a failed item: the user's, the peer's, or a pause found by probing.
    const auto stoppedReason = [&](const SyncException* e, QString t, QString f) -> QCoro::Task<std::optional<QString>> {
        if (auto why = control.reason()) co_return why;
        if (e && isStop(e->reason())) co_return e->reason();
        if (e && e->reason() == QLatin1String("network") && !probed) {
            probed = true;
            auto probe = _peerHolding(client, t, f);
            if (co_await std::move(probe)) co_return QStringLiteral("paused");
        }
        co_return std::nullopt;
    };
    const auto interrupted = [&](const QString& t, const QString& direction, const QString& reason) {
        report.stopped = reason;
        if (direction == QLatin1String("down")) interruptedDownloads.insert(t);
        report.interrupted.push_back(t);
        emitItem(TransferEventKind::interrupted, t, direction, 0, 0, reason);
    };
    const auto failedItem = [&](const QString& t, const QString& direction, const SyncException& e) {
        report.failed[t] = e.toString();
        emitItem(TransferEventKind::failed, t, direction, 0, 0, e.reason());
    };
    // What a failed file means for the rest of its loop: go on with the next file, stop
    // because the run was stopped, held or cut (the file counts as interrupted), or stop
    // because the link to the peer is gone (the file counts as failed).
    enum class After { next, interrupted, linkDown };
    const auto settle = [&](QString t, QString f, QString direction, std::optional<SyncException> failure,
                            std::exception_ptr other, std::shared_ptr<InFlight> flight,
                            qint64 size) -> QCoro::Task<After> {
        auto ask = stoppedReason(failure ? &*failure : nullptr, t, f);
        const std::optional<QString> why = co_await std::move(ask);
        if (!self) throw SyncException(QStringLiteral("cancelled"));
        if (!why && other) std::rethrow_exception(other);
        if (why) {
            report.stopped = *why;
            // The stop ended the run's wait, not the operation: a file that is being
            // checked or placed may still arrive, and then it counts as done.
            if (!flight->finished) {
                auto wait = waitAtMost(flight, _node->clock(), kStopWaitMs);
                co_await std::move(wait);
                if (!self) throw SyncException(QStringLiteral("cancelled"));
            }
            if (flight->finished && !flight->error) {
                const qint64 bytes = flight->bytes.value_or(0);
                if (direction == QLatin1String("down")) {
                    if (!_files->lastPlacementDiscarded) report.received.push_back(t);
                    report.bytesReceived += bytes;
                } else {
                    if (!lastUploadDiscarded) report.sent.push_back(t);
                    _peerGotIt(pid, t);
                    report.bytesSent += bytes;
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
    };

    // Downloads.
    bool linkFailed = false;
    bool blocked = false;
    for (const Entry& e : serve) {
        if (auto why = control.reason()) {
            report.stopped = why;
            break;
        }
        if (heldNow()) break;
        std::optional<SyncException> failure;
        std::exception_ptr other;
        const std::shared_ptr<InFlight> flight = launchWatched(_download(client, e.t, e.f, e.s, pid));
        try {
            auto fetch = control.guard(outcomeOf(flight));
            const qint64 got = co_await std::move(fetch);
            if (!self) throw SyncException(QStringLiteral("cancelled"));
            report.bytesReceived += got;
            if (!_files->lastPlacementDiscarded) report.received.push_back(e.t);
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
            linkFailed = true;
            blocked = failure->reason() == QLatin1String("update_required");
        }
        break;
    }

    // Uploads.
    bool uploadsCut = blocked || report.stopped || report.held;
    for (const Entry& e : take) {
        if (uploadsCut) break;
        if (auto why = control.reason()) {
            report.stopped = why;
            uploadsCut = true;
            break;
        }
        if (heldNow()) {
            uploadsCut = true;
            break;
        }
        const auto rec = _files->presentToServe(e.t);
        const qint64 size = rec ? rec->size : 0;
        std::optional<SyncException> failure;
        std::exception_ptr other;
        const std::shared_ptr<InFlight> flight = launchWatched(_upload(client, e.t, e.f, pid));
        try {
            auto send = control.guard(outcomeOf(flight));
            const qint64 sent = co_await std::move(send);
            if (!self) throw SyncException(QStringLiteral("cancelled"));
            report.bytesSent += sent;
            if (!lastUploadDiscarded) report.sent.push_back(e.t);
            _peerGotIt(pid, e.t);
            emitItem(TransferEventKind::done, e.t, QStringLiteral("up"), size, size, std::nullopt);
            linkFailed = false;
            continue;
        } catch (const SyncException& x) {
            failure = x;
        } catch (...) {
            other = std::current_exception();
        }
        auto settled = settle(e.t, e.f, QStringLiteral("up"), failure, other, flight, size);
        const After after = co_await std::move(settled);
        if (after == After::next) continue;
        uploadsCut = true;
        break;
    }

    // Why the run stopped, then the lyrics exchange when nothing was cut.
    if (auto why = control.reason(); why && !report.held) report.stopped = why;
    if (!uploadsCut && !linkFailed && !report.stopped) {
        if (!heldNow()) {
            auto lyrics = _exchangeLyrics(client, reply, report, stops, control, heldNow);
            co_await std::move(lyrics);
            if (!self) throw SyncException(QStringLiteral("cancelled"));
        }
    }

    // A cancel drops the partials of the cut downloads.
    if (report.stopped == QStringLiteral("cancelled")) {
        for (const Entry& e : serve) {
            if (!interruptedDownloads.count(e.t)) continue;
            const QString partial = _files->partialPath(e.t, e.f);
            if (!partialsInUse.count(partial)) QFile::remove(partial);
        }
    }
    // The stop notice, in the peer's own directions.
    if (auto why = control.reason(); why && !report.interrupted.empty()) {
        std::set<QString> served;
        for (const Entry& e : serve) served.insert(e.t);
        std::vector<std::pair<QString, QString>> items;
        for (const QString& id : report.interrupted) {
            items.push_back({id, served.count(id) ? QStringLiteral("up") : QStringLiteral("down")});
        }
        auto tell = _tellStopped(client, pid, *why, items);
        co_await std::move(tell);
        if (!self) throw SyncException(QStringLiteral("cancelled"));
    }
    _files->tidyLyrics(wanted);
    co_return report;
}

}  // namespace orlun
