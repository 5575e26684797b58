/*
 * Answers the song table's questions about syncing by passing them to the parts of a SyncBase:
 * pairing, selections, sessions, bookkeeping and library. Each method first asks _running() for
 * the base and, when that gives null, returns a neutral value or does nothing, so the table works
 * the same with sync stopped. Besides forwarding, the code converts between the standard
 * containers used by the base and the Qt ones used by the table, and turns peers into ids or
 * display names. Changes in the base are passed on as changes of this object.
 */
#include "ui/sync/base_table_sync.h"

#include "core/errors.h"
#include "library/track.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_removal.h"
#include "sync/base/missing_tracks.h"
#include "sync/base/sync_base.h"
#include "sync/node/sync_node.h"
#include "ui/sync/sync_helpers.h"

namespace orlun {

namespace {

// Keeps the order of the peers, so position i in the result belongs to peers[i].
QStringList idsOf(const std::vector<Peer>& peers) {
    QStringList out;
    out.reserve(qsizetype(peers.size()));
    for (const Peer& peer : peers) out.append(peer.deviceId);
    return out;
}

// The names the sync screen shows for `peers`, numbered among every paired device.
QStringList namesOf(SyncBase& base, const std::vector<Peer>& peers) {
    const std::vector<Peer> all = base.stack().node().book().all();
    const PeerInfo info = peerInfoOf(base);
    QStringList out;
    out.reserve(qsizetype(peers.size()));
    for (const Peer& peer : peers) out.append(orlun::peerName(all, peer, info));
    return out;
}

// Works for any source that can be iterated and any target with a one-argument insert(), which
// covers std::set and QSet. Duplicates collapse, and the order of a list is lost.
template <typename From, typename To>
To convertIds(const From& ids) {
    To out;
    for (const auto& id : ids) out.insert(id);
    return out;
}

}  // namespace

BaseTableSync::BaseTableSync(SyncBase& base, QObject* parent) : TableSync(parent), _base(&base) {
    // With this as the context object, the connection ends when either side is destroyed.
    connect(&base, &Observable::changed, this, [this] { notifyChanged(); });
}

// The single test for whether sync can be used: there must be a base and its stack must have
// started. The answer can change between calls, so each method asks again, keeps the pointer for
// that call only and does not store it.
SyncBase* BaseTableSync::_running() const {
    return _base && _base->stack().started ? _base.data() : nullptr;
}

bool BaseTableSync::started() const { return _running() != nullptr; }

// nullopt means that sync is not running, which is different from a count of 0.
std::optional<int> BaseTableSync::playCountOf(const Track& track) const {
    SyncBase* base = _running();
    if (base == nullptr) return std::nullopt;
    const qint64 count = base->bookkeeping().playCountOf(track);
    // The base counts in 64 bits and the table in int, so large counts stop at the int maximum
    // instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// Gives 0 while sync is stopped, so starting or stopping can change the number even when no play
// was added.
int BaseTableSync::playsVersion() const {
    SyncBase* base = _running();
    return base != nullptr ? int(base->library().indexer().playsVersion) : 0;
}

QStringList BaseTableSync::pairedBases() const {
    SyncBase* base = _running();
    return base != nullptr ? idsOf(base->pairing().pairedBases()) : QStringList();
}

QStringList BaseTableSync::phones() const {
    SyncBase* base = _running();
    return base != nullptr ? idsOf(base->pairing().phones()) : QStringList();
}

// Tries three sources in turn. With sync stopped the id itself is returned; a peer found in the
// book gets its numbered display name; an unknown peer or an unreadable record falls through to
// the name held by pairing.
QString BaseTableSync::peerName(const QString& deviceId) const {
    SyncBase* base = _running();
    if (base == nullptr) return deviceId;
    try {
        if (const std::optional<Peer> peer = base->stack().node().book().byId(deviceId)) {
            // A list of one peer goes in, so the first element is its name; value(0) would give an
            // empty string rather than fail on an empty list.
            return namesOf(*base, {*peer}).value(0);
        }
    } catch (const FormatException&) {
        // a damaged peer record: the name kept at pairing serves
    }
    return base->pairing().peerNameFor(deviceId);
}

std::optional<QString> BaseTableSync::tablePeer() const {
    SyncBase* base = _running();
    if (base == nullptr) return std::nullopt;
    const std::optional<Peer> peer = base->pairing().tablePeer();
    return peer ? std::optional<QString>(peer->deviceId) : std::nullopt;
}

// Dropped without notice when sync is not running, as with the other setters here; nothing is
// queued for a later start.
void BaseTableSync::setTablePeer(const QString& deviceId) {
    if (SyncBase* base = _running()) base->pairing().setTablePeer(deviceId);
}

// nullopt can come from a stopped sync or from the selections themselves, so a caller must treat
// it as "not known" and not as false.
std::optional<bool> BaseTableSync::wantedOn(const Track& track, const QString& peer) const {
    SyncBase* base = _running();
    return base != nullptr ? base->selections().wantedOn(track, peer) : std::nullopt;
}

// False covers both "not delivered" and "sync is not running".
bool BaseTableSync::deliveredTo(const Track& track, const QString& peer) const {
    SyncBase* base = _running();
    return base != nullptr && base->selections().deliveredTo(track, peer);
}

std::optional<int> BaseTableSync::transferPct(const Track& track, const QString& peer) const {
    SyncBase* base = _running();
    return base != nullptr ? base->sessions().transferPct(track, peer) : std::nullopt;
}

std::optional<QString> BaseTableSync::lastFailure(const Track& track, const QString& peer) const {
    SyncBase* base = _running();
    return base != nullptr ? base->sessions().lastFailure(track, peer) : std::nullopt;
}

std::optional<bool> BaseTableSync::keepsHere(const Track& track) const {
    SyncBase* base = _running();
    return base != nullptr ? base->selections().keepsHere(track) : std::nullopt;
}

// Returns display names, unlike pairedBases() and phones(), which return device ids. The result is
// for showing and cannot be passed back as a peer argument.
QStringList BaseTableSync::basesExcluding(const Track& track) const {
    SyncBase* base = _running();
    return base != nullptr ? namesOf(*base, base->selections().basesExcluding(track)) : QStringList();
}

QStringList BaseTableSync::withholdingPeers(const Track& track) const {
    SyncBase* base = _running();
    return base != nullptr ? namesOf(*base, base->selections().withholdingPeers(track)) : QStringList();
}

QStringList BaseTableSync::chosenPlaylistsWith(const Track& track, const QString& peer) const {
    SyncBase* base = _running();
    return base != nullptr ? base->selections().chosenPlaylistsWith(track, peer) : QStringList();
}

void BaseTableSync::setWantedOn(const QList<Track>& tracks, const QString& peer, bool on) {
    if (SyncBase* base = _running()) base->selections().setWantedOn(tracks, peer, on);
}

void BaseTableSync::setKeepHere(const QList<Track>& tracks, bool on) {
    if (SyncBase* base = _running()) base->selections().setKeepHere(tracks, on);
}

QSet<QString> BaseTableSync::wantedHereIds() const {
    SyncBase* base = _running();
    return base != nullptr ? convertIds<std::set<QString>, QSet<QString>>(base->selections().wantedHereIds()) : QSet<QString>();
}

// Ids for which the base reports nothing are absent from the result, so callers should look keys
// up with a default.
QHash<QString, QStringList> BaseTableSync::expectedSourcesOf(const QSet<QString>& ids) const {
    QHash<QString, QStringList> out;
    SyncBase* base = _running();
    if (base == nullptr || ids.isEmpty()) return out;
    // The sync base finds a song's sync id from its placeholder.
    QList<Track> placeholders;
    placeholders.reserve(ids.size());
    for (const QString& id : ids) {
        Track placeholder;
        // The id is carried in the path behind the missing prefix: for id "a1" the path is the
        // prefix followed by "a1". No other field of the track is filled in.
        placeholder.path = QString::fromLatin1(kMissingPrefix) + id;
        placeholders.append(placeholder);
    }
    for (const auto& [id, sources] : base->selections().expectedSourcesOf(placeholders)) {
        // The entry is created before the loop, so an id reported with no sources still appears,
        // with an empty list.
        QStringList& list = out[id];
        for (const QString& source : sources) list.append(source);
    }
    return out;
}

QList<Track> BaseTableSync::missingTracks() const {
    SyncBase* base = _running();
    return base != nullptr ? base->library().removal().missingTracks() : QList<Track>();
}

QSet<QString> BaseTableSync::reclaimPendingIds() const {
    SyncBase* base = _running();
    return base != nullptr ? convertIds<std::set<QString>, QSet<QString>>(base->library().removal().reclaimPendingIds())
                           : QSet<QString>();
}

// Takes the sources and wanted ids from the caller instead of fetching them, so one result of
// expectedSourcesOf() and wantedHereIds() can serve many tracks. Both are converted in full on
// every call, which costs time in proportion to their size, not to the one track.
bool BaseTableSync::canReclaim(const Track& track, const QHash<QString, QStringList>& sources,
                               const QSet<QString>& wanted) const {
    SyncBase* base = _running();
    if (base == nullptr) return false;
    std::map<QString, std::set<QString>> expected;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        // Sources become a set, so a device listed twice counts once.
        expected[it.key()] = convertIds<QStringList, std::set<QString>>(it.value());
    }
    return base->library().removal().canReclaim(track, expected, convertIds<QSet<QString>, std::set<QString>>(wanted));
}

qint64 BaseTableSync::reclaimBytes(const QList<Track>& tracks) const {
    SyncBase* base = _running();
    return base != nullptr ? base->library().removal().reclaimBytes(tracks) : 0;
}

// A coroutine in form only: it contains no await, so the base does all the work in one go on the
// calling thread. The list is taken by value and belongs to the coroutine frame. With sync stopped
// the result is 0.
QCoro::Task<int> BaseTableSync::reclaimTracks(QList<Track> tracks) {
    SyncBase* base = _running();
    co_return base != nullptr ? base->library().removal().reclaimTracks(tracks) : 0;
}

void BaseTableSync::cancelReclaim(const QList<Track>& tracks) {
    if (SyncBase* base = _running()) base->library().removal().cancelReclaim(tracks);
}

QStringList BaseTableSync::extraFilesToTrash(const QList<Track>& tracks) const {
    SyncBase* base = _running();
    return base != nullptr ? base->library().removal().extraFilesToTrash(tracks) : QStringList();
}

void BaseTableSync::forgetTracks(const QList<Track>& tracks, bool trashed) {
    if (SyncBase* base = _running()) base->library().removal().forgetTracks(tracks, trashed);
}

void BaseTableSync::forgetMissing(const QList<Track>& tracks) {
    if (SyncBase* base = _running()) base->library().removal().forgetMissing(tracks);
}

}  // namespace orlun
