#pragma once
// The stored side of a device's selection page: which paired device it is, the data the page
// works from (taken again when the sync store or the library moved on), the device's stored
// choices, the songs a phone would lose, and the writing of the changed picks.
//
// For a phone the choices are its replicated selection records, written as this computer's
// changes on its behalf; for another computer (role "base") they are this computer's give
// filter toward it, device-local "give." keys that are never replicated.
//
// Thread: main thread. The reads pass the store's errors on (SqliteError, StateError).

#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "sync/node/peer.h"
#include "ui/sync/sync_selection_data.h"

namespace orlun {

class MediaLibrary;
class SyncBase;

// The writes that turn stored choices into the edited ones: the mode when it differs, and
// every pick whose value differs from the stored one (a pick not stored counts as
// different). Picks are never removed.
struct SyncSelectionWrites {
    std::optional<SelectionMode> mode;
    std::vector<std::pair<QString, bool>> playlists;
    std::vector<std::pair<QString, bool>> tracks;

    qsizetype size() const { return (mode ? 1 : 0) + qsizetype(playlists.size() + tracks.size()); }
    static SyncSelectionWrites between(const SyncSelectionChoice& stored, const SyncSelectionChoice& edited);
};

class SyncSelectionStore {
public:
    // `library` may be null (no songs to group then).
    SyncSelectionStore(SyncBase& base, MediaLibrary* library, QString deviceId);

    const QString& deviceId() const noexcept { return _deviceId; }
    // The paired device with this id; none when no paired peer has it (or sync is stopped).
    std::optional<Peer> peer() const;
    // All paired devices (for numbering names).
    std::vector<Peer> peers() const;
    // The page edits the give filter toward another computer.
    bool give() const;

    // The data of this moment: taken again when the store's change counter or the library's
    // song list moved; the songs with files here are read anew every time.
    const SyncSelectionData& data();
    // The take that data() answered last, shared: what points into it (rows showing a
    // song's cover) keeps it alive after a newer take replaces it.
    std::shared_ptr<const SyncSelectionData> kept() const { return _data; }

    // The device's stored choices (give filter or phone selection).
    SyncSelectionChoice stored();
    // A phone: the songs delivered to it that it wants now and the new choice lacks.
    std::set<QString> removedFromPhone(const QSet<QString>& wanted);

    // Writes the changes in paced slices (one store transaction per slice, the window keeps
    // running in between), then tells the sync service that the selection changed. Answers
    // the number of changes written; fewer than asked only when sync stopped meanwhile.
    // Store failures pass on (the slice that failed is rolled back).
    QCoro::Task<qsizetype> write(SyncSelectionWrites writes);

private:
    QPointer<SyncBase> _base;
    QPointer<MediaLibrary> _library;
    QString _deviceId;
    std::shared_ptr<SyncSelectionData> _data = std::make_shared<SyncSelectionData>();
    bool _fresh = false;
    qint64 _counterAt = -1;
    const void* _songsAt = nullptr;
    qsizetype _songCount = -1;
};

}  // namespace orlun
