#pragma once
// A desktop with a music folder, a folder library and a media library whose songs are the
// ".mp3" files below the scan folders (no tag reading), and a Trash stand-in for the
// recycle hook.

#include "base_fixture.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "sync/base/library_indexer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace orlun::test {

inline QString writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(bytes);
    return path;
}

inline QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = char(random.bounded(256));
    return bytes;
}

// Moves paths to the desktop's trash: QFile::moveToTrash once the data folder exists.
inline QCoro::Task<QSet<QString>> trashStandIn(QStringList paths) {
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QSet<QString> moved;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.moveToTrash()) moved.insert(path);
    }
    co_return moved;
}

struct LibraryDesk {
    QTemporaryDir dir;
    FakeBonjourHost host;
    ServiceAdvertiser bonjour{host.hub};
    MemoryPrefStore prefs;
    MediaLibrary media;
    std::unique_ptr<FolderLibrary> folders;
    // What the base tells of song files it removed; a test may set it at any time.
    std::function<void(const QStringList& paths)> filesRemoved;
    std::unique_ptr<SyncBase> base;

    explicit LibraryDesk(ManualClock& clock, bool withLibrary = true) : _clock(clock), _withLibrary(withLibrary) {
        QDir().mkpath(music());
        prefs.setStringList(QStringLiteral("win.musicDirs"), {music()});
        folders = std::make_unique<FolderLibrary>(media, prefs, clock);
        folders->setCachePath(std::nullopt);
        folders->load();
        media.setTrackSource([this]() -> QCoro::Task<TrackMaps> { co_return songs(); });
        makeBase();
    }
    ~LibraryDesk() { endBase(); }

    // A new sync base over the same store and library, as at the program's next start
    // (not started).
    void renewBase() {
        endBase();
        base.reset();
        makeBase();
    }

    QString music() const { return dir.filePath(QStringLiteral("Music")); }
    QString song(const QString& rel, const QByteArray& bytes) { return writeBytes(music() + u'/' + rel, bytes); }

    TrackMaps songs() const {
        TrackMaps maps;
        for (const QString& root : folders->scanDirs()) {
            QDirIterator it(root, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                TagInfo tags;
                tags.title = QFileInfo(path).completeBaseName();
                tags.mime = QStringLiteral("audio/mpeg");
                tags.durationMs = 1000;
                maps.push_back(shareTrackMap(buildTrackMap(path, tags, 0)));
            }
        }
        return maps;
    }

    void start() {
        orlun::test::waitFor(media.start());
        orlun::test::waitFor(base->start());
    }

private:
    void makeBase() {
        SyncBaseOptions options;
        options.clock = &_clock;
        options.dataDir = dir.filePath(QStringLiteral("sync"));
        options.bind = QHostAddress::LocalHost;
        options.port = 0;
        options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        options.recycle = trashStandIn;
        options.onFilesRemoved = [this](const QStringList& paths) {
            if (filesRemoved) filesRemoved(paths);
        };
        base = std::make_unique<SyncBase>(bonjour, _withLibrary ? folders.get() : nullptr,
                                          _withLibrary ? &media : nullptr, namedDesk(), options);
    }
    void endBase() {
        if (!base) return;
        orlun::test::waitFor(base->stop());
        // A pass resting between slices or a library reload still under way ends first.
        spinUntil([this] { return !base->library().indexer().passRunning() && media.status() != LibraryStatus::loading; }, 5000);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    ManualClock& _clock;
    bool _withLibrary;
};

}  // namespace orlun::test
