#pragma once
// PeerActivity: what this computer knows of each paired device's activity. The statistics of
// the rounds with it (PeerStats, persisted as the local key "win.stats." + the peer's id), the
// counters of the current round, the progress of each song moving now, the reasons of failed
// transfers (persisted as "xferfail." + the peer's id), the last round error, and the notes of
// sessions the peer ended paused or cancelled.
//
// Thread: the main loop.

#include "core/json.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace orlun {

class DeviceSelections;
class SyncStack;

struct PeerStats {
    std::optional<QDateTime> lastSync;
    std::optional<QDateTime> lastSeen;
    qint64 lastSent = 0;
    qint64 lastReceived = 0;
    qint64 lastSentBytes = 0;
    qint64 lastReceivedBytes = 0;
    qint64 totalSent = 0;
    qint64 totalReceived = 0;

    // Keys in order lastSync, lastSeen (local ISO-8601 without zone, milliseconds; or null),
    // lastSent, lastReceived, lastSentBytes, lastReceivedBytes, totalSent, totalReceived.
    Json toJson() const;
    // Times that are not text or do not parse read as none; counts that are not numbers as
    // 0, fractions truncated.
    static PeerStats fromJson(const Json& json);

    bool operator==(const PeerStats&) const = default;
};

struct RoundCount {
    qint64 sent = 0;
    qint64 sentBytes = 0;
    qint64 received = 0;
    qint64 receivedBytes = 0;

    void addSent(qint64 size) { ++sent; sentBytes += size; }
    void addReceived(qint64 size) { ++received; receivedBytes += size; }
};

class PeerActivity {
public:
    // Canonical id -> (bytes moved, size) of the songs moving with one peer.
    using Progress = std::map<QString, std::pair<qint64, qint64>>;

    // `selections` hears of the songs delivered to a peer.
    PeerActivity(SyncStack& stack, DeviceSelections& selections);

    // ---- statistics ----
    const std::map<QString, PeerStats>& stats() const noexcept { return _stats; }
    // The peer's statistics, made empty when there are none yet.
    PeerStats& statsOf(const QString& peerId);
    void saveStats(const QString& peerId);
    // Start: the saved statistics of every peer.
    void loadStats();
    // Start: a peer asking the node for files is seen then (lastSeen, not saved), until
    // unwatchFileRequests (stop).
    void watchFileRequests();
    void unwatchFileRequests();
    // The peer was seen now (lastSeen), then saved.
    void seen(const QString& peerId);
    // A sync with the peer ended well now (lastSync and lastSeen), then saved.
    void synced(const QString& peerId);
    // A session with the peer begins: its round's counters start from nothing.
    void beginRound(const QString& peerId);
    // The peer's run finished: the round's counters become its last sent and received.
    void endRound(const QString& peerId);

    // ---- songs moving and failed ----
    // One step of a song's transfer with the peer: "active" (bytes of size moved), "done" or
    // "failed" (with the reason, "network" when none). The song is named by any of its ids.
    void transferEvent(const QString& peerId, const QString& trackId, const QString& direction,
                       const QString& state, qint64 bytes, qint64 size, const std::optional<QString>& reason);
    // A step that records nothing: the song's progress and failure with the peer go.
    void dropSong(const QString& peerId, const QString& canonicalId);
    // Nothing of the peer moves any more.
    void dropProgress(const QString& peerId) { _progress.erase(peerId); }
    const std::map<QString, Progress>& progress() const noexcept { return _progress; }
    // Canonical id -> reason of the last failed transfer with the peer, read once from the store.
    std::map<QString, QString>& failOf(const QString& peerId);
    void saveFail(const QString& peerId);

    // ---- errors and notes ----
    // Peer -> the reason the last round with it failed.
    const std::map<QString, QString>& peerErrors() const noexcept { return _peerErrors; }
    void setError(const QString& peerId, const QString& reason) { _peerErrors[peerId] = reason; }
    void clearError(const QString& peerId) { _peerErrors.erase(peerId); }
    // The peers whose last session here ended paused, or cancelled, by them.
    const QSet<QString>& pausedNotes() const noexcept { return _pausedNotes; }
    const QSet<QString>& cancelledNotes() const noexcept { return _cancelledNotes; }
    // A session of the peer begins here: both notes go; true when one was there.
    bool dropNotes(const QString& peerId);
    // A session of the peer ended here, not well, for `reason`: "paused" and "cancelled" are
    // noted; true when one was.
    bool noteEnded(const QString& peerId, const std::optional<QString>& reason);

    // Forgets everything kept in memory about an unpaired peer.
    void forgetPeer(const QString& peerId);

private:
    SyncStack& _stack;
    DeviceSelections& _selections;
    std::map<QString, PeerStats> _stats;
    std::map<QString, RoundCount> _roundCounts;
    std::map<QString, std::set<QString>> _roundSent;
    std::map<QString, std::set<QString>> _roundReceived;
    std::map<QString, Progress> _progress;
    std::map<QString, std::map<QString, QString>> _failures;
    std::map<QString, QString> _peerErrors;
    QSet<QString> _pausedNotes;
    QSet<QString> _cancelledNotes;
    // The node route that watches the file requests; 0 when none.
    quint64 _fileRequestRoute = 0;
};

}  // namespace orlun
