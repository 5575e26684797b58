#pragma once
// FolderWatcher: recursive watching of one folder tree through inotify.
//
// Linux watches single folders, so the watcher adds a watch for the root and for every
// folder below it, and adds more as folders appear (created or moved in). It reports:
//   created / modified / deleted   a file or folder below the root (a folder's own
//                                  attribute change is a modification of that folder)
//   moved                          a rename inside the tree (the two halves of a rename are
//                                  paired by their cookie); a move out of the tree is a
//                                  deletion, a move into it a creation
//   overflow                       the kernel dropped events: anything below the root may
//                                  have changed (the watcher then re-adds missing watches)
// The tree below the root is walked, and its folders watched, in a background worker, at
// start and after an overflow, so that a large tree never stalls the event loop; events are
// read again once the walk's watches are known (ready() then tells that the whole tree is
// watched).
// When the root itself is deleted or moved away, a deletion of the root is reported and
// the watcher stops.
//
// Thread: main thread only (events arrive through a QSocketNotifier on the main loop).

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace orlun {

struct FolderEvent {
    enum class Kind { created, modified, deleted, moved, overflow };
    Kind kind = Kind::modified;
    // Full path ("/" separators); the root for an overflow.
    QString path;
    // Whether the event concerns a folder.
    bool isDirectory = false;
    // Where it went, for a move.
    QString destination;

    bool operator==(const FolderEvent&) const = default;
};

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // Whether to enter (and watch) a folder with this name below the root. The root itself
    // is always watched. Called on the walk's worker thread too: must be thread-safe.
    using FolderFilter = std::function<bool(const QString& name)>;

    // `root` with trailing "/" removed (except for "/" itself).
    explicit FolderWatcher(QString root, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Folders whose names the filter refuses are neither watched nor entered. Set before
    // start().
    void setFolderFilter(FolderFilter filter) { _filter = std::move(filter); }

    // Watches the root now and every folder below it from a background walk (ready() when
    // done). False when the root cannot be watched (missing, not a folder, no inotify);
    // folders below that cannot be watched are passed over. Does not throw.
    bool start();
    // Removes every watch; no event is reported afterwards. Does not throw.
    void stop() noexcept;

    bool isActive() const noexcept { return _fd >= 0; }
    const QString& root() const noexcept { return _root; }
    // Folders watched at the moment (the root included).
    int watchCount() const noexcept { return int(_pathByWd.size()); }
    // Whether a walk of the tree is running (started by start() or an overflow).
    bool isWalking() const noexcept { return _walks > 0; }

Q_SIGNALS:
    void event(const orlun::FolderEvent& event);
    // A walk ended and its watches are in place: every folder of the tree is watched.
    void ready();

private:
    struct Raw;
    struct Walked;
    void walkInWorker();
    void mergeWalk(const Walked& walked);
    void readEvents();
    void handle(const Raw& raw, QHash<quint32, Raw>& pendingFrom);
    void addTree(const QString& dir, bool reportContents = false);
    int addWatch(const QString& dir, bool isRoot);
    void removeTree(const QString& dir);
    void renameTree(const QString& from, const QString& to);
    bool enters(const QString& path) const;
    QString join(const QString& dir, const QString& name) const;
    void emitEvent(FolderEvent::Kind kind, const QString& path, bool isDir,
                   const QString& destination = {});

    QString _root;
    FolderFilter _filter;
    int _fd = -1;
    int _rootWd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    QHash<int, QString> _pathByWd;
    QHash<QString, int> _wdByPath;
    int _walks = 0;
    // Raised by stop(): a walk started before it is dropped when it ends.
    quint64 _generation = 0;
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::FolderEvent)
