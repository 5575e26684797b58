#pragma once
// TableSync: what the library screens ask of the desktop sync base, as an interface that
// the composition root fills with an adapter over the sync base (setCurrent). Until then,
// and while sync has not started, the screens treat every query as empty and do nothing.
// Per-song queries take the app Track; device names are the names the sync screen gives
// the devices. The object notifies (changed()) after every change the tables show.
// Thread: main thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "library/track.h"

namespace orlun {

class TableSync : public Observable {
    Q_OBJECT
public:
    using Observable::Observable;

    // The process-wide instance, or null (no sync base).
    static TableSync* current();
    static void setCurrent(TableSync* sync);

    // ---- state ----
    virtual bool started() const = 0;
    virtual std::optional<int> playCountOf(const Track& track) const = 0;
    // Changes whenever a play count changes.
    virtual int playsVersion() const = 0;

    // ---- devices ----
    // Device ids of the other paired computers, and of the paired phones, in order.
    virtual QStringList pairedBases() const = 0;
    virtual QStringList phones() const = 0;
    virtual QString peerName(const QString& deviceId) const = 0;
    // The phone the song tables show, or none.
    virtual std::optional<QString> tablePeer() const = 0;
    virtual void setTablePeer(const QString& deviceId) = 0;

    // ---- what each device gets ----
    virtual std::optional<bool> wantedOn(const Track& track, const QString& peer) const = 0;
    virtual bool deliveredTo(const Track& track, const QString& peer) const = 0;
    virtual std::optional<int> transferPct(const Track& track, const QString& peer) const = 0;
    // The failure code of the last transfer of the song with the device, or none.
    virtual std::optional<QString> lastFailure(const Track& track,
                                               const QString& peer) const = 0;
    virtual std::optional<bool> keepsHere(const Track& track) const = 0;
    // Names of the other computers that exclude the song.
    virtual QStringList basesExcluding(const Track& track) const = 0;
    // Names of the devices that withhold a missing song from this computer.
    virtual QStringList withholdingPeers(const Track& track) const = 0;
    // Names of the sync playlists holding the song that the phone's selection includes.
    virtual QStringList chosenPlaylistsWith(const Track& track, const QString& peer) const = 0;
    virtual void setWantedOn(const QList<Track>& tracks, const QString& peer, bool on) = 0;
    virtual void setKeepHere(const QList<Track>& tracks, bool on) = 0;
    virtual QSet<QString> wantedHereIds() const = 0;
    // The device ids expected to send each of the sync ids.
    virtual QHash<QString, QStringList> expectedSourcesOf(const QSet<QString>& ids) const = 0;

    // ---- trash, reclaim, missing songs ----
    // The songs other devices hold and this computer lacks; a new list object whenever
    // their content changes.
    virtual QList<Track> missingTracks() const = 0;
    virtual QSet<QString> reclaimPendingIds() const = 0;
    virtual bool canReclaim(const Track& track, const QHash<QString, QStringList>& sources,
                            const QSet<QString>& wanted) const = 0;
    virtual qint64 reclaimBytes(const QList<Track>& tracks) const = 0;
    // The number of songs now requested.
    virtual QCoro::Task<int> reclaimTracks(QList<Track> tracks) = 0;
    virtual void cancelReclaim(const QList<Track>& tracks) = 0;
    // Further files of the same synced songs (received copies, their lyrics files).
    virtual QStringList extraFilesToTrash(const QList<Track>& tracks) const = 0;
    virtual void forgetTracks(const QList<Track>& tracks, bool trashed) = 0;
    virtual void forgetMissing(const QList<Track>& tracks) = 0;
};

// The user text of a transfer failure code.
QString failReasonText(const QString& code);

}  // namespace orlun
