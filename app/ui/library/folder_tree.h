#pragma once
// The folder tree of the Folders screen: folders that hold songs, from the volume root down,
// built from a list of (folder path, entries). Pure functions; nothing here knows the screen.
//
// Paths are compared as path keys (core/path_key.h): "\" and "/" are the same separator and
// letter case counts, so two folders whose paths differ only in case are two nodes (Linux
// file systems keep them apart). Display order still ignores case.
//
// Thread: any (plain values).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace orlun {

struct FolderNode {
    QString path;                                   // full path, "/" separators
    QString name;                                   // last segment; a root: the volume label
    std::vector<std::shared_ptr<FolderNode>> children;  // sorted by the sort key of name
    QStringList ids;                                // entries directly in this folder

    // ids, then every child's allIds in order (depth first, parent before children).
    QStringList allIds() const;
    // allIds().size() without building the list.
    int allCount() const;
};
using FolderNodeRef = std::shared_ptr<FolderNode>;

// Input of buildFolderTree: folder path and its entries, in the order they are taken.
using FolderEntries = std::vector<std::pair<QString, QStringList>>;

// The roots (ordered by lower-cased path, then by path), every node's children sorted by
// the sort key of their names. Entries of one folder (same path key) are appended in order.
std::vector<FolderNodeRef> buildFolderTree(const FolderEntries& folders);

// Names from the root down to the folder with `path`; empty when it is not in the tree.
QStringList folderTrail(const std::vector<FolderNodeRef>& roots, const QString& path);

// One visible row: the node and its depth (0 for a root).
struct FolderRowRef {
    FolderNodeRef node;
    int depth = 0;
};

// The tree depth first, leaving out what lies below a folder whose path key is in
// `collapsed` (the collapsed folder itself stays).
QList<FolderRowRef> visibleFolderRows(const std::vector<FolderNodeRef>& roots,
                                      const QSet<QString>& collapsed);

// The folders of songs that lie in one of the scan folders: for each song path (in order)
// the first scan folder that contains it decides that it is shown; its folder is the path up
// to its last "/" (a song whose only "/" is the first character, or that is outside every
// scan folder, is left out). The song's path (with "/" separators) is the entry.
FolderEntries songFolders(const QStringList& songPaths, const QStringList& scanDirs);

// Whether `path` is `folder` itself or lies below it (path keys).
bool isInFolder(const QString& path, const QString& folder);

}  // namespace orlun
