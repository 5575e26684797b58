#pragma once
// BaseTableSync: the library screens' TableSync answered by the desktop sync base. Device
// names are the sync screen's (numbered when two devices share a name); every change the
// sync base announces is announced again to the tables.
// Thread: main thread. Nothing here throws; before the base has started every query is
// empty, as the tables expect.

#include <QPointer>

#include "ui/library/table_sync.h"

namespace orlun {

class SyncBase;

class BaseTableSync final : public TableSync {
    Q_OBJECT
public:
    explicit BaseTableSync(SyncBase& base, QObject* parent = nullptr);

    bool started() const override;
    std::optional<int> playCountOf(const Track& track) const override;
    int playsVersion() const override;

    QStringList pairedBases() const override;
    QStringList phones() const override;
    QString peerName(const QString& deviceId) const override;
    std::optional<QString> tablePeer() const override;
    void setTablePeer(const QString& deviceId) override;

    std::optional<bool> wantedOn(const Track& track, const QString& peer) const override;
    bool deliveredTo(const Track& track, const QString& peer) const override;
    std::optional<int> transferPct(const Track& track, const QString& peer) const override;
    std::optional<QString> lastFailure(const Track& track, const QString& peer) const override;
    std::optional<bool> keepsHere(const Track& track) const override;
    QStringList basesExcluding(const Track& track) const override;
    QStringList withholdingPeers(const Track& track) const override;
    QStringList chosenPlaylistsWith(const Track& track, const QString& peer) const override;
    void setWantedOn(const QList<Track>& tracks, const QString& peer, bool on) override;
    void setKeepHere(const QList<Track>& tracks, bool on) override;
    QSet<QString> wantedHereIds() const override;
    QHash<QString, QStringList> expectedSourcesOf(const QSet<QString>& ids) const override;

    QList<Track> missingTracks() const override;
    QSet<QString> reclaimPendingIds() const override;
    bool canReclaim(const Track& track, const QHash<QString, QStringList>& sources,
                    const QSet<QString>& wanted) const override;
    qint64 reclaimBytes(const QList<Track>& tracks) const override;
    QCoro::Task<int> reclaimTracks(QList<Track> tracks) override;
    void cancelReclaim(const QList<Track>& tracks) override;
    QStringList extraFilesToTrash(const QList<Track>& tracks) const override;
    void forgetTracks(const QList<Track>& tracks, bool trashed) override;
    void forgetMissing(const QList<Track>& tracks) override;

private:
    // The base while it lives and runs; null otherwise.
    SyncBase* _running() const;
    QPointer<SyncBase> _base;
};

}  // namespace orlun
