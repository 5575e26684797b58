#pragma once
// PeerTrash: what the desktop does with song files that other devices deleted. Files that
// a peer asked to trash wait in a list until the user confirms, and are then moved to the
// trash (received copies together with their lyrics files). Library songs deleted elsewhere
// without such a request stay on disk; their paths are reported once, so the desktop can
// take them out of view. Also: the tidying of scan-cache entries of files outside every
// scan folder, the set of received copies' paths and the JSON object reader the sync base
// shares.
//
// Path keys keep case (core/path_key.h).
//
// Thread: the main loop.

#include "core/json.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class LibraryIndexer;
class Pace;
class SyncStack;
struct SyncBaseOptions;

// The scan-cache entries a tidy run drops (path keys, in cache order).
struct TidyPlan {
    std::vector<QString> drop;
};

class PeerTrash : public QObject {
    Q_OBJECT
public:
    PeerTrash(SyncStack& stack, const SyncBaseOptions& options, LibraryIndexer& indexer);
    ~PeerTrash() override;

    // Track id -> path of a file another device asked to trash, waiting for the user.
    const std::map<QString, QString>& waiting() const noexcept { return _waiting; }
    // Paths the last confirmed trashing could not move.
    const QStringList& failed() const noexcept { return _failed; }
    bool trashing() const noexcept { return _trashing; }
    bool deletedSeeded() const noexcept { return _deletedSeeded; }
    const QSet<QString>& seenDeleted() const noexcept { return _seenDeleted; }
    // A deletion made here: never reported as one made elsewhere.
    void markSeen(const QString& canonicalId) { _seenDeleted.insert(canonicalId); }

    // Without force refreshes the waiting list; with force (the user's confirmation) moves
    // the waiting files to the trash. A failure of a forced run reaches the caller.
    QCoro::Task<> process(bool force = false);
    // Seeds the deletions already known once, then refreshes the waiting list.
    void seedDeleted();
    // Canonical id of every deleted track -> the path keys of library files indexed to it.
    std::vector<std::pair<QString, QStringList>> localDeleted();
    // After a peer change: refreshes the waiting list and reports the library paths of songs
    // deleted elsewhere (once each) to the sync base's onLibraryRemoved hook.
    QCoro::Task<> afterPeerChange();
    // Drops scan-cache entries of files outside every scan folder, in the pace's slices;
    // false when the keep-going test failed first.
    QCoro::Task<bool> tidyOutside(Pace& pace, std::function<bool()> keepGoing);
    void clearFailed();
    // The user keeps the waiting files: the requests are answered and the files become own
    // files here.
    QCoro::Task<> keep();
    // Sync stopped (the deletion seeds start again at the next start).
    void onStopped();

    // Path keys of every received copy ("file." records not owned; unreadable ones skipped),
    // read in the pace's slices; none when the keep-going test failed first.
    QCoro::Task<std::optional<QSet<QString>>> receivedPaths(Pace& pace, std::function<bool()> keepGoing);

    static TidyPlan planTidy(const std::function<QString(const QString&)>& canonicalOf,
                             const QStringList& folderPrefixes,
                             const std::vector<std::pair<QString, QString>>& cache);
    // The text parsed as JSON when it is an object; none otherwise.
    static std::optional<Json> decode(const QString& text);

private:
    SyncStack& _stack;
    const SyncBaseOptions& _options;
    LibraryIndexer& _indexer;
    std::map<QString, QString> _waiting;
    QStringList _failed;
    bool _trashing = false;
    QSet<QString> _seenDeleted;
    bool _deletedSeeded = false;
};

}  // namespace orlun
