/*
 * Turns raw folder events into two delayed actions: a reload of the media library and a callback
 * for changed lyrics. Starting, or a change of the switch's source, leads to sync(), which
 * rebuilds the watchers when the wanted roots differ from those recorded. Each watcher feeds
 * handleEvent(), whose early returns discard noise before a timer is armed. The order of those
 * tests matters, since later ones rely on what earlier ones let through.
 */
#include "library/folder_watch.h"

#include <QFileInfo>
#include <stdexcept>

#include "core/async.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/folder_scan.h"
#include "library/media_library.h"

namespace orlun {

namespace {

const QString kLyricsDir = QStringLiteral("/.lyrics");
const QString kPartialDir = QStringLiteral("/.partial");
const QString kEditPrefix = QStringLiteral(".orlun-edit-");

// Trailing slashes go first, so callers can append exactly one: "/m/" gives the prefix "/m/",
// which does not match "/m2/a.mp3".
QString rootKey(const QString& root) { return pathKey(FolderLibrary::norm(root)); }

QString fileNameOf(const QString& key) { return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1); }

// A "." after the first character and an audio extension after the last ".".
bool hasAudioExtension(const QString& key) {
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does no harm: "/a.b/c" yields the extension "b/c", which is not an
    // audio one.
    return dot >= 1 && isAudioExtension(key.mid(dot + 1));
}

std::unique_ptr<FolderWatcher> watchTree(const QString& root) {
    auto watcher = std::make_unique<FolderWatcher>(root);
    watcher->setFolderFilter([](const QString& name) { return !isSkippedFolderName(name); });
    if (!watcher->start()) return nullptr;
    return watcher;
}

}  // namespace

bool isUnderSkippedFolder(const QString& path, const QStringList& roots, bool isDirectory) {
    const QString p = pathKey(path);
    for (const QString& root : roots) {
        const QString prefix = rootKey(root) + QLatin1Char('/');
        if (!p.startsWith(prefix)) continue;
        QStringList pieces = p.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // For the file "/m/.git/a.mp3" under "/m" only ".git" is tested; a folder's own name stays
        // in the list.
        if (!isDirectory && !pieces.isEmpty()) pieces.removeLast();
        for (const QString& piece : pieces) {
            if (isSkippedFolderName(piece)) return true;
        }
        // The first root containing the path decides; later roots are not consulted.
        return false;
    }
    return false;
}

FolderWatch::FolderWatch(FolderLibrary& folders, MediaLibrary& library, const Observable& switchSource,
                         Switch watching, Clock& clock, QObject* parent)
    : QObject(parent),
      _folders(folders),
      _library(library),
      _switchSource(switchSource),
      _watching(std::move(watching)),
      _factory(watchTree),
      _audioTimer(clock),
      _lyricsTimer(clock) {
    if (!_watching) throw std::invalid_argument("FolderWatch needs its switch");
}

FolderWatch::~FolderWatch() { stop(); }

bool FolderWatch::isReady() const noexcept {
    for (const auto& sub : _subs)
        if (sub->isWalking()) return false;
    return true;
}

void FolderWatch::start() {
    if (!_listener) _listener = connect(&_switchSource, &Observable::changed, this, &FolderWatch::sync);
    sync();
}

void FolderWatch::stop(bool keepListener) {
    _subs.clear();
    _watched.clear();
    _audioTimer.stop();
    _lyricsTimer.stop();
    if (!keepListener && _listener) {
        disconnect(_listener);
        _listener = {};
    }
}

void FolderWatch::sync() {
    const QStringList wanted = _watching() ? _folders.scanDirs() : QStringList{};
    // An unchanged list keeps the running watchers and pending timers.
    if (wanted == _watched) return;
    // The listener must survive, or switching watching back on would go unnoticed.
    stop(true);
    _watched = wanted;
    for (const QString& root : wanted) {
        QString dir = FolderLibrary::norm(root);
        // norm() reduces the file-system root to an empty string.
        if (dir.isEmpty()) dir = QStringLiteral("/");
        if (!QFileInfo(dir).isDir()) continue;
        std::unique_ptr<FolderWatcher> watcher = _factory ? _factory(dir) : nullptr;
        if (!watcher) continue;  // left unwatched without a message
        connect(watcher.get(), &FolderWatcher::event, this, &FolderWatch::handleEvent);
        _subs.push_back(std::move(watcher));
    }
}

void FolderWatch::armReload() {
    _audioTimer.start(kSettleMs, [this] {
        // The switch is asked again because it may have gone off during the wait.
        if (_watching()) startDetached(_library.reload());
    });
}

void FolderWatch::armLyrics() {
    _lyricsTimer.start(kSettleMs, [this] {
        if (_watching() && _onLyricsChanged) _onLyricsChanged();
    });
}

void FolderWatch::handleEvent(const FolderEvent& event) {
    using Kind = FolderEvent::Kind;
    if (event.kind == Kind::overflow) {
        // Events were lost: songs and lyrics files alike may have changed.
        armReload();
        armLyrics();
        return;
    }
    // A deletion cannot tell a folder from a file; it is taken as a file.
    const bool isDir = event.kind != Kind::deleted && event.isDirectory;
    const bool createdOrModified = event.kind == Kind::created || event.kind == Kind::modified;

    if (isUnderSkippedFolder(event.path, _watched, isDir)) return;

    const QString p = pathKey(event.path);
    if (isDir && createdOrModified) {
        const QString self = rootKey(event.path);
        for (const QString& root : _watched) {
            if (rootKey(root) == self) return;  // the root's own change
        }
    }

    // The skipped-folder test lets ".lyrics" through, so its events are dropped here, before the
    // ".lrc" test could arm the lyrics timer.
    if (p.contains(kLyricsDir + QLatin1Char('/')) || p.endsWith(kLyricsDir)) return;

    if (p.endsWith(QLatin1String(".lrc"), Qt::CaseInsensitive) && !p.contains(kPartialDir) &&
        createdOrModified) {
        armLyrics();
        return;
    }

    const QString name = fileNameOf(p);
    const bool isAudio = hasAudioExtension(p) && !isWorkFileName(name);

    // Only a move of a work copy counts, as it may put the finished song in place.
    if (name.startsWith(kEditPrefix) && event.kind != Kind::moved) return;

    // Moving "/m/.partial/a.mp3" to "/m/a.mp3" goes on to a reload; writes inside the folder do
    // not.
    if (p.contains(kPartialDir)) {
        if (event.kind != Kind::moved) return;
        const QString dest = pathKey(event.destination);
        if (!hasAudioExtension(dest) || dest.contains(kPartialDir)) return;
    }

    // Moves and deletions count whatever the name: a deleted "/m/Album" has no audio extension but
    // may have held songs.
    const bool relevant = isAudio || (isDir && (createdOrModified || event.kind == Kind::moved)) ||
                          event.kind == Kind::moved || event.kind == Kind::deleted;
    if (!relevant) return;
    armReload();
}

}  // namespace orlun
