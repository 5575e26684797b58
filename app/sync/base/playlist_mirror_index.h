#pragma once
// The lookups between song paths and sync track ids that the playlist mirror works with, and
// the cache that keeps them. An index is built from the indexed library files, the received
// copies, the library's paths and the store's merges; the cache keeps it while those are the
// same, and builds a new one when they changed: at once for a small library, else in slices
// of the event loop while the old one stays in place, taking over only once it is whole.
//
// Thread: main thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class SyncStore;

class MirrorIndex {
public:
    // What an index is built from: equal sources give an equal index.
    struct Sources {
        // The store the canonical ids are read from; none before sync started (an empty
        // index). `epoch` names the sync run the store belongs to.
        SyncStore* store = nullptr;
        quint64 epoch = 0;
        // The store's merge generation: canonical ids change with merges.
        qint64 mergeGeneration = 0;
        // Path key of an own library file -> its sync track id (kept by indexing).
        QHash<QString, QString> paths;
        // Path key of a received copy -> the track id its file record is stored under.
        QHash<QString, QString> received;
        // The library's paths, in library order.
        QStringList library;

        bool operator==(const Sources&) const = default;
        // Entries a build goes through.
        qsizetype size() const { return paths.size() + received.size() + library.size(); }
    };

    // Path key: lower case, "/" for "\".
    static QString pathKey(const QString& path);

    // The index of these sources, built at once. The received copies win over own files of
    // the same key; of two received copies the one with the greater track id wins. Each
    // canonical id gets the path of its first library file.
    static MirrorIndex build(Sources sources);

    // The canonical sync track id of the song at this path, or none.
    std::optional<QString> trackIdOf(const QString& path) const;
    // The library path of a file of this song (any id of it), or none.
    std::optional<QString> pathOf(const QString& trackId) const;

    // Direct filling (tests and callers with their own sources); ids must be canonical.
    void setCanonical(std::function<QString(const QString&)> canonical) {
        _canonical = std::move(canonical);
    }
    void addPath(const QString& path, const QString& canonicalId) {
        _idOfKey.insert(pathKey(path), canonicalId);
    }
    void addLibraryPath(const QString& canonicalId, const QString& path) {
        if (!_pathOfId.contains(canonicalId)) _pathOfId.insert(canonicalId, path);
    }

private:
    friend class MirrorIndexBuilder;
    QString canon(const QString& id) const { return _canonical ? _canonical(id) : id; }
    QHash<QString, QString> _idOfKey;
    QHash<QString, QString> _pathOfId;
    std::function<QString(const QString&)> _canonical;
};

// Builds an index a few entries at a time, so that a large one can be built in slices.
class MirrorIndexBuilder {
public:
    explicit MirrorIndexBuilder(MirrorIndex::Sources sources);
    // Goes through at most `entries` more entries; answers whether any are left.
    bool step(qsizetype entries);
    // The index, once step() answered false.
    MirrorIndex take() { return std::move(_index); }

private:
    enum class Phase { own, received, canonical, library, done };
    void advance(Phase next);

    MirrorIndex::Sources _sources;
    Phase _phase = Phase::own;
    QHash<QString, QString>::const_iterator _at;
    qsizetype _row = 0;
    // Lower-case path key -> track id, the received copies over the own files.
    QHash<QString, QString> _combined;
    // Keys of _combined that a received copy gave.
    QSet<QString> _fromReceived;
    MirrorIndex _index;
};

// The mirror's index, kept while its sources are unchanged.
class MirrorIndexCache {
public:
    // Where the sources come from (the library sync; tests).
    class Inputs {
    public:
        virtual ~Inputs() = default;
        // The sources as they are now; reading them may rebuild a part of them at once.
        virtual MirrorIndex::Sources sources() = 0;
        // Whether sources() is cheap now.
        virtual bool sourcesReady() = 0;
        // Makes sources() cheap, in slices of the event loop.
        virtual QCoro::Task<> prepareSources() = 0;
        // The sync run the sources' store belongs to (a build in slices starts over when it
        // changed: the store it read from may be gone).
        virtual quint64 epoch() = 0;
    };

    // Sources of at least this many entries are built in slices; smaller ones at once (a few
    // milliseconds at most).
    static constexpr qsizetype kSliceFrom = 2'000;

    explicit MirrorIndexCache(Inputs& inputs, qsizetype sliceFrom = kSliceFrom);
    ~MirrorIndexCache();
    MirrorIndexCache(const MirrorIndexCache&) = delete;
    MirrorIndexCache& operator=(const MirrorIndexCache&) = delete;

    // The index of the current sources. When it has to be built in slices first: none, the
    // build runs (or goes on), and `whole` is called once the new index has taken over.
    std::optional<MirrorIndex> current(std::function<void()> whole);
    // The index of the current sources, built at once when it is not current.
    MirrorIndex now();
    // The index the cache holds, whatever the sources are now.
    const MirrorIndex& held() const noexcept { return _index; }
    bool rebuilding() const noexcept { return _rebuilding; }
    // Indexes built so far.
    int builds() const noexcept { return _builds; }

private:
    bool heldIsOf(const MirrorIndex::Sources& sources) const { return _builtFrom && *_builtFrom == sources; }
    void takeOver(MirrorIndex index, MirrorIndex::Sources sources);
    QCoro::Task<> rebuildInSlices();

    Inputs& _inputs;
    const qsizetype _sliceFrom;
    MirrorIndex _index;
    std::optional<MirrorIndex::Sources> _builtFrom;
    bool _rebuilding = false;
    std::vector<std::function<void()>> _whenWhole;
    int _builds = 0;
    // Gone with the cache: a build in slices resumed after it ends there.
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

}  // namespace orlun
