#pragma once
// PlaylistMirror: keeps the app's playlists (PlaylistStore) and the sync store's replicated
// playlists in step. Each linked pair has a snapshot ("plmirror." + sync id) of the state on
// which both sides last agreed; comparing each side with it tells who changed what.
// pull brings other devices' changes in (at once in automatic mode, else as questions),
// push sends local changes (with the fewest row moves), syncNow does both.
//
// Hooks the owner fills at construction: holdNewPlaylists (new app playlists wait),
// mirrorIndex (a fresh MirrorIndex), indexReady (the library index is complete).
// Thread: main thread only; nothing yields.

#include "core/clock.h"
#include "core/observable.h"
#include "playlists/playlist.h"
#include "sync/base/playlist_change.h"
#include "sync/base/playlist_mirror_index.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orlun {

class PlaylistStore;
class SyncStore;
namespace sync {
struct Playlist;
}

class PlaylistMirror : public Observable {
    Q_OBJECT
public:
    static constexpr qint64 kPushDelayMs = 400;

    // The snapshot of one linked pair.
    struct Snap {
        QString syncId;
        QString app;
        QString name;
        std::vector<std::pair<QString, std::optional<QString>>> rows;

        // {"app","name","rows":[[sync row, app row|null],...]}.
        QString encode() const;
        // None for any other shape.
        static std::optional<Snap> decode(const QString& syncId, const QString& text);
    };

    // The incoming difference of one linked pair.
    struct Inc {
        std::optional<QString> newName;
        QList<PlaylistRow> rows;
        std::map<QString, std::optional<QString>> map;
        int added = 0;
        int removed = 0;
        int missing = 0;
        QStringList missingIds;
        bool reordered = false;
        bool nameChanged = false;
        bool rowsChanged = false;
        bool notable() const { return added > 0 || removed > 0 || reordered || nameChanged; }
    };

    PlaylistMirror(PlaylistStore& playlists, std::function<bool()> holdNewPlaylists,
                   std::function<MirrorIndex()> mirrorIndex, std::function<bool()> indexReady,
                   SyncStore& store, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~PlaylistMirror() override;

    void start();
    void stop();
    bool running() const noexcept { return _running; }
    bool applying() const noexcept { return _applying; }

    void syncNow();
    void pull();
    void push();

    // Questions whose app playlist still exists, in order; kept differences likewise.
    QList<PlaylistChange> pending() const;
    QList<PlaylistChange> differs() const;

    // The user's answer. shownForm: the form of the change the user saw (the held change's
    // own when none); when the sync playlist has changed since, nothing is applied and the
    // question is asked again.
    void answer(const QString& appId, bool accept, bool dontAsk,
                const std::optional<QString>& shownForm = std::nullopt);
    bool autoApplyAll();
    bool autoApplyFor(const QString& appId);
    void setAutoApplyFor(const QString& appId, bool on);
    void setAutoApplyAll(bool on);
    void returnToSync(const QString& appId, bool useRemote);
    bool remoteGone(const QString& appId);

    // ---- building blocks (public for the sync base and tests) ----
    bool _indexOk() const { return _indexReady && _indexReady(); }
    std::map<QString, Snap> _loadSnaps();
    void _saveSnap(const Snap& snap);
    void _dropSnap(const QString& syncId);
    QString _form(const QString& syncId);
    std::optional<QString> _dismissedForm(const QString& syncId);
    void _setDismissedForm(const QString& syncId, const std::optional<QString>& form);
    Inc _incoming(const sync::Playlist& s, const Snap& snap, const Playlist& a,
                  const MirrorIndex& index);
    void _applyIncoming(Snap& snap, Playlist& a, const Inc& inc);
    void _refreshSnap(Snap& snap, const std::map<QString, std::optional<QString>>& pairs,
                      bool keepDeleted, bool onlyKnown = false);
    Snap _createInApp(const sync::Playlist& s, const MirrorIndex& index,
                      std::set<QString>& touched);
    Snap _adopt(const sync::Playlist& s, const Playlist& a, const MirrorIndex& index);
    void _relinkMerged(std::map<QString, Snap>& snaps, std::set<QString>& claimed,
                       const MirrorIndex& index, std::set<QString>& touched);
    void _setPending(const QList<PlaylistChange>& newPending,
                     const QList<PlaylistChange>& newDiffers);
    void _pushRows(const Playlist& q, Snap& snap, const MirrorIndex& index,
                   bool partial = false);
    void _refreshSnapPartial(Snap& snap, const std::map<QString, std::optional<QString>>& pairs,
                             const std::vector<std::pair<QString, std::optional<QString>>>& inserted,
                             bool keepOldOrder, const std::vector<QString>& oldRowIds);
    static std::vector<int> _lis(const std::vector<int>& values);
    static bool _sameOrder(const QStringList& a, const QStringList& b) { return a == b; }
    // Whether the ids found in both lists stand in another order in `after` than in `before`.
    static bool _reorderedBetween(const QStringList& before, const QStringList& after);
    static bool _sameName(const QString& a, const QString& b);
    QString _newRowId();

private:
    void onApp();
    bool trackLive(const QString& trackId);

    PlaylistStore& _playlists;
    SyncStore& _store;
    std::function<MirrorIndex()> _mirrorIndex;
    std::function<bool()> _holdNewPlaylists;
    std::function<bool()> _indexReady;
    bool _applying = false;
    bool _running = false;
    ClockTimer _pushTimer;
    QMetaObject::Connection _listening;
    QList<PlaylistChange> _questions;
    QList<PlaylistChange> _dismissed;
};

}  // namespace orlun
