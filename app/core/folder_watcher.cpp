#include "core/folder_watcher.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <fcntl.h>
#include <vector>

namespace orlun {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                           IN_EXCL_UNLINK;

QString withoutTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

bool isUnder(const QString& path, const QString& dir) {
    return path == dir || (path.size() > dir.size() && path.startsWith(dir) &&
                           (dir.endsWith(QLatin1Char('/')) || path.at(dir.size()) == QLatin1Char('/')));
}

QString joined(const QString& dir, const QString& name) {
    if (dir.endsWith(QLatin1Char('/'))) return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Calls `each(path, isDir)` for every entry of `dir` but "." and ".." (a symbolic link to a
// folder is no folder); false when the folder cannot be read.
template <class Each>
bool listFolder(const QString& dir, Each&& each) {
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return false;
    while (const dirent* entry = ::readdir(d)) {
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        bool isDir = entry->d_type == DT_DIR;
        const QString child = joined(dir, QFile::decodeName(n));
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::lstat(QFile::encodeName(child).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        each(child, isDir);
    }
    ::closedir(d);
    return true;
}

// The last name of a path.
QString lastName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

// What a background walk watched: (watch descriptor, folder) in walk order.
struct FolderWatcher::Walked {
    std::vector<std::pair<int, QString>> watches;
};

namespace {

// Watches every folder below `root` that the filter lets in (each before it is listed, so
// that a folder created meanwhile shows in its parent's events). `fd` is the walk's own
// duplicate of the inotify descriptor, closed at the end, so that the watcher may stop
// meanwhile. Runs on a worker thread.
std::vector<std::pair<int, QString>> walkAndWatch(int fd, const QString& root,
                                                  const FolderWatcher::FolderFilter& filter) {
    std::vector<std::pair<int, QString>> out;
    std::vector<QString> stack{root};
    bool first = true;
    while (!stack.empty()) {
        const QString current = std::move(stack.back());
        stack.pop_back();
        if (!first) {
            const int wd = ::inotify_add_watch(fd, QFile::encodeName(current).constData(),
                                               kMask | IN_DONT_FOLLOW);
            if (wd >= 0) out.emplace_back(wd, current);
        }
        first = false;
        listFolder(current, [&](const QString& child, bool isDir) {
            if (isDir && (!filter || filter(lastName(child)))) stack.push_back(child);
        });
    }
    ::close(fd);
    return out;
}

}  // namespace

struct FolderWatcher::Raw {
    int wd = -1;
    uint32_t mask = 0;
    uint32_t cookie = 0;
    QString name;
    // Filled for the first half of a rename while it waits for its pair.
    QString path;
};

FolderWatcher::FolderWatcher(QString root, QObject* parent)
    : QObject(parent), _root(withoutTrailingSlashes(std::move(root))) {}

FolderWatcher::~FolderWatcher() { stop(); }

bool FolderWatcher::start() {
    if (isActive()) return true;
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0) return false;
    _rootWd = addWatch(_root, true);
    if (_rootWd < 0) {
        stop();
        return false;
    }
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    walkInWorker();
    return true;
}

void FolderWatcher::walkInWorker() {
    const int fd = ::fcntl(_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        addTree(_root);  // no descriptor to spare: walk here
        return;
    }
    // Events wait in the kernel's queue until the walk's watches are known, so that every
    // event names its folder.
    ++_walks;
    _notifier->setEnabled(false);
    auto* done = new QFutureWatcher<Walked>(this);
    const quint64 generation = _generation;
    connect(done, &QFutureWatcher<Walked>::finished, this, [this, done, generation] {
        done->deleteLater();
        if (generation != _generation) return;  // stopped meanwhile
        --_walks;
        mergeWalk(done->result());
    });
    done->setFuture(QtConcurrent::run([fd, root = _root, filter = _filter] {
        return Walked{walkAndWatch(fd, root, filter)};
    }));
}

void FolderWatcher::mergeWalk(const Walked& walked) {
    if (!isActive()) return;
    for (const auto& [wd, dir] : walked.watches) {
        if (auto old = _pathByWd.constFind(wd); old != _pathByWd.cend() && *old != dir)
            _wdByPath.remove(*old);
        _pathByWd.insert(wd, dir);
        _wdByPath.insert(dir, wd);
    }
    if (_walks == 0) {
        _notifier->setEnabled(true);
        Q_EMIT ready();
    }
}

void FolderWatcher::stop() noexcept {
    ++_generation;
    _walks = 0;
    _notifier.reset();
    if (_fd >= 0) ::close(_fd);  // closing drops every watch
    _fd = -1;
    _rootWd = -1;
    _pathByWd.clear();
    _wdByPath.clear();
}

QString FolderWatcher::join(const QString& dir, const QString& name) const {
    return joined(dir, name);
}

bool FolderWatcher::enters(const QString& path) const {
    if (!_filter) return true;
    return _filter(lastName(path));
}

int FolderWatcher::addWatch(const QString& dir, bool isRoot) {
    const uint32_t mask = isRoot ? kMask : (kMask | IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(_fd, QFile::encodeName(dir).constData(), mask);
    if (wd < 0) return -1;
    // The same folder reached under a new name (a rename we did not see): keep the new one.
    if (auto old = _pathByWd.constFind(wd); old != _pathByWd.cend() && *old != dir)
        _wdByPath.remove(*old);
    _pathByWd.insert(wd, dir);
    _wdByPath.insert(dir, wd);
    return wd;
}

void FolderWatcher::addTree(const QString& dir, bool reportContents) {
    // Each folder is watched before it is listed, so a folder created meanwhile is reported
    // by its parent's watch and added then. What a new folder already held when its watch
    // came is reported as created (files copied in with the folder would go unseen).
    QPointer<FolderWatcher> self(this);
    std::vector<QString> stack{dir};
    while (!stack.empty()) {
        const QString current = std::move(stack.back());
        stack.pop_back();
        addWatch(current, current == _root);
        std::vector<std::pair<QString, bool>> found;
        const bool listed = listFolder(current, [&](const QString& child, bool isDir) {
            if (isDir && enters(child)) stack.push_back(child);
            if (reportContents) found.emplace_back(child, isDir);
        });
        if (!listed) continue;
        for (const auto& [path, isDir] : found) {
            emitEvent(FolderEvent::Kind::created, path, isDir);
            if (!self || !isActive()) return;
        }
        found.clear();
    }
}

void FolderWatcher::removeTree(const QString& dir) {
    std::vector<std::pair<QString, int>> gone;
    for (auto it = _wdByPath.cbegin(); it != _wdByPath.cend(); ++it) {
        if (isUnder(it.key(), dir)) gone.emplace_back(it.key(), it.value());
    }
    for (const auto& [path, wd] : gone) {
        if (wd == _rootWd) continue;
        ::inotify_rm_watch(_fd, wd);
        _wdByPath.remove(path);
        _pathByWd.remove(wd);
    }
}

void FolderWatcher::renameTree(const QString& from, const QString& to) {
    std::vector<std::pair<QString, int>> moved;
    for (auto it = _wdByPath.cbegin(); it != _wdByPath.cend(); ++it) {
        if (isUnder(it.key(), from)) moved.emplace_back(it.key(), it.value());
    }
    for (const auto& [path, wd] : moved) _wdByPath.remove(path);
    for (const auto& [path, wd] : moved) {
        const QString renamed = to + path.mid(from.size());
        _pathByWd.insert(wd, renamed);
        _wdByPath.insert(renamed, wd);
    }
}

void FolderWatcher::emitEvent(FolderEvent::Kind kind, const QString& path, bool isDir,
                              const QString& destination) {
    Q_EMIT event(FolderEvent{kind, path, isDir, destination});
}

void FolderWatcher::readEvents() {
    // Everything queued now, so that both halves of a rename are in one batch.
    std::vector<Raw> batch;
    alignas(inotify_event) char buf[16 * 1024];
    while (_fd >= 0) {
        const ssize_t n = ::read(_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            const ssize_t next = at + ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
            if (next > n) break;
            Raw raw;
            raw.wd = e->wd;
            raw.mask = e->mask;
            raw.cookie = e->cookie;
            if (e->len > 0) raw.name = QFile::decodeName(QByteArray(e->name, qstrnlen(e->name, e->len)));
            batch.push_back(std::move(raw));
            at = next;
        }
    }

    QPointer<FolderWatcher> self(this);
    QHash<quint32, Raw> pendingFrom;
    std::vector<quint32> fromOrder;
    for (const Raw& raw : batch) {
        if ((raw.mask & IN_MOVED_FROM) && _pathByWd.contains(raw.wd)) fromOrder.push_back(raw.cookie);
        handle(raw, pendingFrom);
        if (!self || !isActive()) return;
    }
    // A rename whose other half is outside the tree: the file left it.
    for (quint32 cookie : fromOrder) {
        auto it = pendingFrom.find(cookie);
        if (it == pendingFrom.end()) continue;
        const Raw from = *it;
        pendingFrom.erase(it);
        const bool isDir = from.mask & IN_ISDIR;
        if (isDir) removeTree(from.path);
        emitEvent(FolderEvent::Kind::deleted, from.path, isDir);
        if (!self || !isActive()) return;
    }
}

void FolderWatcher::handle(const Raw& raw, QHash<quint32, Raw>& pendingFrom) {
    using Kind = FolderEvent::Kind;
    if (raw.mask & IN_Q_OVERFLOW) {
        walkInWorker();
        emitEvent(Kind::overflow, _root, true);
        return;
    }
    if (raw.mask & IN_IGNORED) {
        if (auto it = _pathByWd.find(raw.wd); it != _pathByWd.end()) {
            _wdByPath.remove(*it);
            _pathByWd.erase(it);
        }
        return;
    }
    const auto dirIt = _pathByWd.constFind(raw.wd);
    if (dirIt == _pathByWd.cend()) return;
    const QString dir = *dirIt;

    if (raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A folder below the root is reported by its parent; the root has no parent here.
        if (raw.wd == _rootWd) {
            const QString root = _root;
            stop();
            emitEvent(Kind::deleted, root, true);
        }
        return;
    }

    const bool isDir = (raw.mask & IN_ISDIR) || raw.name.isEmpty();
    const QString path = raw.name.isEmpty() ? dir : join(dir, raw.name);
    QPointer<FolderWatcher> self(this);
    const auto stillWatching = [&] { return self && isActive(); };

    if (raw.mask & IN_CREATE) {
        emitEvent(Kind::created, path, isDir);
        if (isDir && stillWatching() && enters(path)) addTree(path, true);
    } else if (raw.mask & (IN_MODIFY | IN_ATTRIB)) {
        emitEvent(Kind::modified, path, isDir);
    } else if (raw.mask & IN_DELETE) {
        if (isDir) removeTree(path);
        emitEvent(Kind::deleted, path, isDir);
    } else if (raw.mask & IN_MOVED_FROM) {
        Raw from = raw;
        from.path = path;
        pendingFrom.insert(raw.cookie, std::move(from));
    } else if (raw.mask & IN_MOVED_TO) {
        auto it = pendingFrom.find(raw.cookie);
        if (it == pendingFrom.end()) {
            // Moved in from outside the tree.
            emitEvent(Kind::created, path, isDir);
            if (isDir && stillWatching() && enters(path)) addTree(path, true);
            return;
        }
        const QString fromPath = it->path;
        pendingFrom.erase(it);
        bool addNew = false;
        if (isDir) {
            const bool watched = _wdByPath.contains(fromPath);
            if (watched && enters(path)) {
                renameTree(fromPath, path);
            } else {
                if (watched) removeTree(fromPath);
                addNew = enters(path);
            }
        }
        emitEvent(Kind::moved, fromPath, isDir, path);
        if (addNew && stillWatching()) addTree(path, true);
    }
}

}  // namespace orlun
