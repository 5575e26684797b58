/*
 * Stands in for the real sync when library screens are tested: a test fills the fields, hands the
 * object to the code under test and reads the log afterwards. Queries about a track look it up by
 * its id alone, so two Track values with the same id get the same answer. Actions are logged but
 * leave the answer fields as they were. To play out the effect of an action, a test changes the
 * field itself and then calls `poke()`.
 */
#pragma once
// A TableSync for the tests: every answer comes from a public field, every action is
// written into `calls`.

#include <QHash>
#include <QSet>
#include <QStringList>
#include <stdexcept>

#include "ui/library/table_sync.h"

namespace orlun::test {

class FakeTableSync final : public TableSync {
public:
    bool isStarted = true;
    // A missing key means "not known" and comes back as nullopt, while a stored 0 comes back as a
    // real count of 0. `wanted`, `pct`, `failure` and `keeps` follow the same rule.
    QHash<qint64, int> plays;
    int version = 0;
    QStringList bases;
    QStringList phoneIds;
    QHash<QString, QString> names;
    std::optional<QString> peer;
    QHash<qint64, bool> wanted;          // on the table phone
    QSet<qint64> delivered;
    QHash<qint64, int> pct;              // with any device
    QHash<qint64, QString> failure;      // with any device
    QHash<qint64, bool> keeps;
    QHash<qint64, QStringList> excluding;
    QHash<qint64, QStringList> withholding;
    QHash<qint64, QStringList> playlistsWith;
    QSet<QString> wantedHere;
    QHash<QString, QStringList> sources;
    QSet<QString> pending;
    QSet<qint64> reclaimable;
    qint64 bytes = 0;
    bool reclaimThrows = false;
    QStringList extraFiles;
    QList<Track> missing;
    QStringList calls;

    // Joins the ids in list order without spaces: tracks 3 and 7 give "3,7". An empty list gives
    // an empty string, so its log entry ends right after the verb and the space.
    static QString ids(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& t : tracks) out.append(QString::number(t.id));
        return out.join(QLatin1Char(','));
    }

    bool started() const override { return isStarted; }
    std::optional<int> playCountOf(const Track& t) const override {
        return plays.contains(t.id) ? std::optional<int>(plays.value(t.id)) : std::nullopt;
    }
    int playsVersion() const override { return version; }
    QStringList pairedBases() const override { return bases; }
    QStringList phones() const override { return phoneIds; }
    // An id without an entry in `names` is returned as its own name.
    QString peerName(const QString& id) const override { return names.value(id, id); }
    std::optional<QString> tablePeer() const override { return peer; }
    void setTablePeer(const QString& id) override { calls.append(QStringLiteral("peer ") + id); }
    // The device id is ignored here and in the other per-device queries, so one entry answers for
    // every device asked about.
    std::optional<bool> wantedOn(const Track& t, const QString&) const override {
        return wanted.contains(t.id) ? std::optional<bool>(wanted.value(t.id)) : std::nullopt;
    }
    bool deliveredTo(const Track& t, const QString&) const override { return delivered.contains(t.id); }
    std::optional<int> transferPct(const Track& t, const QString&) const override {
        return pct.contains(t.id) ? std::optional<int>(pct.value(t.id)) : std::nullopt;
    }
    std::optional<QString> lastFailure(const Track& t, const QString&) const override {
        return failure.contains(t.id) ? std::optional<QString>(failure.value(t.id)) : std::nullopt;
    }
    std::optional<bool> keepsHere(const Track& t) const override {
        return keeps.contains(t.id) ? std::optional<bool>(keeps.value(t.id)) : std::nullopt;
    }
    QStringList basesExcluding(const Track& t) const override { return excluding.value(t.id); }
    QStringList withholdingPeers(const Track& t) const override { return withholding.value(t.id); }
    QStringList chosenPlaylistsWith(const Track& t, const QString&) const override {
        return playlistsWith.value(t.id);
    }
    // The flag is logged as a number: tracks 1 and 2 switched on for "p" give "wanted 1,2 p 1",
    // switched off "wanted 1,2 p 0".
    void setWantedOn(const QList<Track>& t, const QString& p, bool on) override {
        calls.append(QStringLiteral("wanted %1 %2 %3").arg(ids(t), p).arg(on));
    }
    void setKeepHere(const QList<Track>& t, bool on) override {
        calls.append(QStringLiteral("keep %1 %2").arg(ids(t)).arg(on));
    }
    QSet<QString> wantedHereIds() const override { return wantedHere; }
    // Returns the whole map whatever ids are asked for, so it may hold more than the caller
    // wanted.
    QHash<QString, QStringList> expectedSourcesOf(const QSet<QString>&) const override {
        return sources;
    }
    QSet<QString> reclaimPendingIds() const override { return pending; }
    bool canReclaim(const Track& t, const QHash<QString, QStringList>&,
                    const QSet<QString>&) const override {
        return reclaimable.contains(t.id);
    }
    qint64 reclaimBytes(const QList<Track>&) const override { return bytes; }
    // The entry is logged before the throw, so a failed attempt shows in `calls` too. The
    // exception reaches the caller when it awaits the task. On success every track passed in is
    // counted, whether or not it is in `reclaimable`.
    QCoro::Task<int> reclaimTracks(QList<Track> t) override {
        calls.append(QStringLiteral("reclaim ") + ids(t));
        if (reclaimThrows) throw std::runtime_error("store closed");
        co_return static_cast<int>(t.size());
    }
    void cancelReclaim(const QList<Track>& t) override { calls.append(QStringLiteral("cancel ") + ids(t)); }
    QList<Track> missingTracks() const override { return missing; }
    QStringList extraFilesToTrash(const QList<Track>&) const override { return extraFiles; }
    void forgetTracks(const QList<Track>& t, bool trashed) override {
        calls.append(QStringLiteral("forget %1 %2").arg(ids(t)).arg(trashed));
    }
    void forgetMissing(const QList<Track>& t) override {
        calls.append(QStringLiteral("forgetMissing ") + ids(t));
    }
    // Setting a field tells nobody; call this afterwards so that listeners ask again.
    void poke() { notifyChanged(); }
};

}  // namespace orlun::test
