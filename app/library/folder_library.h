#pragma once
// FolderLibrary: where the desktop's songs come from. Keeps the user's music folders and the
// extra folders sync adds (the receive folder), scans them in a background worker (one scan
// at a time) with the tag cache "win_tags.json", reports scan progress for the status bar,
// drops hidden songs and songs of excluded folders, and supplies a song's cover picture.
// It installs itself as the media library's track source and artwork source.
//
// Thread: main thread only (the scan and artwork reads run in background workers).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async.h"
#include "core/clock.h"
#include "library/media_library.h"
#include "library/folder_scan.h"
#include "library/track_map.h"

namespace orlun {

class PrefStore;

// Progress of a scan or import: files done of files found so far.
struct ScanProgress {
    qint64 done = 0;
    qint64 total = 0;
    bool operator==(const ScanProgress&) const = default;
};

class FolderLibrary : public QObject {
    Q_OBJECT
public:
    // A set of path keys ("/" separators), or an empty set.
    using PathSetHook = std::function<QSet<QString>()>;

    // Progress is published every this many milliseconds while a scan runs, and at once
    // after each root was listed.
    static constexpr qint64 kProgressPeriodMs = 120;

    // Installs the track source and the artwork source on `library`. The tag reader defaults
    // to the application's own reader; the cache lives in the application support folder.
    FolderLibrary(MediaLibrary& library, PrefStore& prefs, Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
    ~FolderLibrary() override;

    // Hooks filled by the start-up code: the hidden song paths and the excluded folders of
    // the desktop preferences (path keys), and the folder watch's refresh.
    void setHiddenPaths(PathSetHook hook) { _hiddenPaths = std::move(hook); }
    void setExcludedDirs(PathSetHook hook) { _excludedDirs = std::move(hook); }
    void setOnDirsChanged(std::function<void()> hook) { _onDirsChanged = std::move(hook); }
    // The tag reader used by the scan and the artwork reads (called in workers).
    void setTagReader(TagReadFn reader) { _readTags = std::move(reader); }
    // Where the scan cache is kept; nullopt: nowhere. Defaults to "win_tags.json" in the
    // application support folder (none when that folder cannot be found).
    void setCachePath(std::optional<QString> path) { _cachePath = std::move(path); }
    const std::optional<QString>& cachePath() const noexcept { return _cachePath; }

    MediaLibrary& library() const noexcept { return _library; }
    // The user's music folders, in the user's order.
    const QStringList& musicDirs() const noexcept { return _musicDirs; }
    // Extra scan roots (the receive folder of sync).
    const QStringList& extraDirs() const noexcept { return _extraDirs; }
    // The scan roots: all music folders, then each extra folder that is neither a music
    // folder nor inside one.
    const QStringList& scanDirs() const noexcept { return _scanDirs; }

    // Reads "win.musicDirs" as stored; when absent, the default music folder. Does not throw.
    void load();
    // Replaces the music folders (normalised, duplicates removed), stores them, calls the
    // dirs-changed hook and reloads the media library. Does not throw.
    QCoro::Task<> setDirs(QStringList dirs);
    // Replaces the extra folders (normalised, empty ones and duplicates removed); when the
    // scan roots change, calls the dirs-changed hook and reloads. Does not throw.
    QCoro::Task<> setExtraDirs(QStringList dirs);

    // Any run of "/" at the end removed ("\" is an ordinary file-name character here).
    static QString norm(const QString& path);

    // (done, total) while a scan runs, nullopt otherwise.
    const std::optional<ScanProgress>& scanProgress() const noexcept { return _scanProgress; }
    // Audio files and folders the last scan left out because their names are not valid
    // UTF-8 (U+FFFD stands for the bad bytes): the library tells the user about them.
    const QStringList& unusableNames() const noexcept { return _unusableNames; }
    // Progress of the dropped-file import, written by the import.
    const std::optional<ScanProgress>& importProgress() const noexcept { return _importProgress; }
    void setImportProgress(std::optional<ScanProgress> progress);

    // The media library's track source: scans the current roots in a worker (after any scan
    // under way), then drops hidden songs and songs below excluded folders. Throws what the
    // scan throws.
    QCoro::Task<TrackMaps> query();
    // The same as a numbered list: when the library holds the list numbered `applied`, the
    // hidden songs and excluded folders are as they were for it and the scan finds nothing
    // changed, the answer holds no maps. Throws what the scan throws.
    QCoro::Task<MediaLibrary::SourceAnswer> queryChanges(std::optional<quint64> applied);
    // The media library's artwork source: the song's first picture, scaled down to `size`,
    // read in a worker; nothing for a track the library does not hold or a song without a
    // readable picture.
    QCoro::Task<std::optional<QByteArray>> artwork(qint64 trackId, int size);
    // The recorded sample rate of a song of the last query, in Hz; none when the scan found
    // none. Does not throw.
    std::optional<int> sampleRateOf(qint64 trackId) const;

Q_SIGNALS:
    void scanProgressChanged();
    void importProgressChanged();

private:
    struct Relay;
    void setScanProgress(std::optional<ScanProgress> progress);
    void replaceLists(QStringList music, QStringList extra);
    // The hidden song keys and the excluded folder prefixes a list was filtered with.
    struct Filter {
        QSet<QString> hidden;
        QStringList prefixes;
        bool operator==(const Filter&) const = default;
    };
    Filter currentFilter() const;
    QCoro::Task<ScanOutput> runScan(bool mayBeUnchanged);
    // One scan and the list made of it; runs in the scan lane.
    QCoro::Task<MediaLibrary::SourceAnswer> scanAndList(std::optional<quint64> applied);

    MediaLibrary& _library;
    PrefStore& _prefs;
    ClockTimer _progressTimer;
    PathSetHook _hiddenPaths;
    PathSetHook _excludedDirs;
    std::function<void()> _onDirsChanged;
    TagReadFn _readTags;
    std::optional<QString> _cachePath;
    QStringList _musicDirs;
    QStringList _extraDirs;
    QStringList _scanDirs;
    std::optional<ScanProgress> _scanProgress;
    QStringList _unusableNames;
    std::optional<ScanProgress> _importProgress;
    QHash<qint64, int> _sampleRates;
    SerialLane _scanLane;
    int _queries = 0;
    // What the last scan leaves the next one to tell that nothing changed.
    std::shared_ptr<const ScanSummary> _lastSummary;
    // The number of the last list handed over and the filter it was made with.
    quint64 _listVersion = 0;
    std::optional<Filter> _listFilter;
};

}  // namespace orlun
