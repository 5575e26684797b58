#pragma once
// The lookups between song paths and sync track ids that the playlist mirror works with,
// built afresh for every pull, push and answer. Thread: main thread.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orlun {

class SyncStore;

class MirrorIndex {
public:
    // Path key: lower case, "/" for "\".
    static QString pathKey(const QString& path);

    // pathIndex: path key of an own library file -> its sync track id (kept by indexing);
    // the received copies ("file." records not owned) are added from the store; the library
    // paths (in library order) give each canonical id the path of its first library file.
    static MirrorIndex build(const QHash<QString, QString>& pathIndex, SyncStore& store,
                             const QList<QString>& libraryPaths);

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
    QString canon(const QString& id) const { return _canonical ? _canonical(id) : id; }
    QHash<QString, QString> _idOfKey;
    QHash<QString, QString> _pathOfId;
    std::function<QString(const QString&)> _canonical;
};

}  // namespace orlun
