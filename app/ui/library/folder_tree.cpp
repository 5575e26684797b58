/*
 * Turns song paths into a folder tree and answers questions about it. songFolders groups songs by
 * folder, buildFolderTree hangs those folders under their volume roots, and visibleFolderRows
 * flattens the tree into rows with depths for display. Paths given by callers go through pathKey
 * before they are compared, so the string tests here work on one form of a path. The set of
 * collapsed folders is the exception: it must hold paths as the nodes have them.
 */
#include "ui/library/folder_tree.h"

#include "core/path_key.h"
#include "widgets/desk_os.h"
#include "ui/library/song_col.h"

#include <QHash>
#include <algorithm>

namespace orlun {

namespace {

// A value of the path index in buildFolderTree. The raw pointer stays good as long as the tree
// does: nodes are held by shared pointers, so a growing child list moves the pointers and not the
// nodes.
struct Built {
    FolderNode* node = nullptr;
    bool underSlashRoot = false;  // the node's root is "/" (a volume may start below it)
};

// A root such as "/" already ends in a slash: "/" and "a" give "/a", while "/a" and "b" give
// "/a/b".
QString childPath(const QString& parent, const QString& segment) {
    return parent.endsWith(QLatin1Char('/')) ? parent + segment
                                             : parent + QLatin1Char('/') + segment;
}

// A path whose segments are all non-empty after the first character.
bool plainSegments(const QString& path) {
    // The search starts at index 1, so a path may begin with two slashes, but "/a//b" and "/a/"
    // are refused; splitting those at each slash would give empty folder names.
    return !path.endsWith(QLatin1Char('/')) && path.indexOf(QStringLiteral("//"), 1) < 0;
}

// Paths under "/" in which DeskOs::splitVolume may find a volume root.
bool mayHoldVolume(const QString& path) {
    static const QString starts[] = {QStringLiteral("/Volumes/"), QStringLiteral("/run/media/"),
                                     QStringLiteral("/media/"), QStringLiteral("/mnt/")};
    return std::any_of(std::begin(starts), std::end(starts),
                       [&path](const QString& s) { return path.startsWith(s); });
}

void sortChildren(FolderNode& node) {
    if (node.children.empty()) return;
    if (node.children.size() > 1) {
        // The sort key of each name is computed once up front instead of in every comparison.
        // Children with equal keys keep the order in which they were added.
        std::vector<std::pair<QString, FolderNodeRef>> keyed;
        keyed.reserve(node.children.size());
        for (auto& child : node.children) keyed.emplace_back(sortKey(child->name), child);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) node.children[i] = std::move(keyed[i].second);
    }
    for (auto& child : node.children) sortChildren(*child);
}

// Tells whether `target` is the node itself or lies below it. The character after the prefix must
// be a slash: "/a/b" is on the way to "/a/b/c" but not to "/a/bc".
bool onTheWay(const QString& nodePath, const QString& target) {
    if (nodePath == target) return true;
    if (!target.startsWith(nodePath)) return false;
    if (nodePath.endsWith(QLatin1Char('/'))) return true;
    return target.size() > nodePath.size() && target.at(nodePath.size()) == QLatin1Char('/');
}

bool trailOf(const FolderNode& node, const QString& target, QStringList& trail) {
    trail.append(node.name);
    if (node.path == target) return true;
    for (const auto& child : node.children) {
        if (onTheWay(child->path, target) && trailOf(*child, target, trail)) return true;
    }
    // A dead end takes its own name back off, so the caller can go on with the next child and a
    // clean trail.
    trail.removeLast();
    return false;
}

void visit(const FolderNodeRef& node, int depth, const QSet<QString>& collapsed,
           QList<FolderRowRef>& out) {
    out.append({node, depth});
    // A collapsed folder still gets its own row; only what is below it is left out.
    if (collapsed.contains(node->path)) return;
    for (const auto& child : node->children) visit(child, depth + 1, collapsed, out);
}

}  // namespace

// The folder's own songs come first, then those of each child in the tree's current order.
QStringList FolderNode::allIds() const {
    QStringList out = ids;
    for (const auto& child : children) out += child->allIds();
    return out;
}

int FolderNode::allCount() const {
    int n = int(ids.size());
    for (const auto& child : children) n += child->allCount();
    return n;
}

// Each folder is attached by one of two ways: below the nearest ancestor already indexed, which
// spares a volume split, or from its volume root through DeskOs::splitVolume. Missing folders in
// between become nodes without songs of their own. The order of `folders` doesn't matter for the
// shape of the tree, as a folder met first as an ancestor gets its songs when its own entry comes.
std::vector<FolderNodeRef> buildFolderTree(const FolderEntries& folders) {
    std::vector<FolderNodeRef> roots;
    QHash<QString, Built> nodes;  // every node by path key
    nodes.reserve(qsizetype(folders.size()) * 2);
    // With a hook set, volumes may begin anywhere, so the shortcut through known ancestors is off
    // and each new path is split.
    const bool hooked = bool(DeskOs::splitVolumeHook);

    // Creates the chain of `segments` below `from`; answers the last node.
    auto descend = [&nodes](Built from, const QString& fromPath, const QStringList& segments) {
        QString current = fromPath;
        for (const QString& segment : segments) {
            current = childPath(current, segment);
            auto it = nodes.find(current);
            if (it == nodes.end()) {
                auto child = std::make_shared<FolderNode>();
                child->path = current;
                child->name = segment;
                FolderNode* raw = child.get();
                from.node->children.push_back(std::move(child));
                it = nodes.insert(current, Built{raw, from.underSlashRoot});
            }
            from = it.value();
        }
        return from;
    };

    for (const auto& [rawPath, ids] : folders) {
        const QString path = pathKey(rawPath);
        // The node exists already, as an ancestor of an earlier path or because two raw paths have
        // the same key; the songs are added to it.
        if (auto hit = nodes.constFind(path); hit != nodes.cend()) {
            hit->node->ids += ids;
            continue;
        }
        // The nearest folder already in the tree, when the rest below it is plain names and
        // no volume can begin between the two.
        Built last;
        bool placed = false;
        if (!hooked && plainSegments(path)) {
            // Goes up one folder at a time. With "/home/a" in the tree and "/home/a/x/y" to place,
            // the cut at 9 gives "/home/a/x", which is unknown, and the cut at 7 gives "/home/a",
            // so `x` and `y` are created below that.
            for (qsizetype cut = path.lastIndexOf(QLatin1Char('/')); cut > 0;
                 cut = path.lastIndexOf(QLatin1Char('/'), cut - 1)) {
                auto up = nodes.constFind(path.left(cut));
                if (up == nodes.cend()) continue;
                // A known "/media" under "/" doesn't prove that "/media/usb/x" belongs to the same
                // volume. Leaving the loop with `placed` still false sends the path to
                // splitVolume.
                if (up->underSlashRoot && mayHoldVolume(path)) break;  // split properly
                if (cut == path.lastIndexOf(QLatin1Char('/')) && up->node->path.size() == cut) {
                    // The parent is known and one folder is new: its path is `path` itself.
                    auto child = std::make_shared<FolderNode>();
                    child->path = path;
                    child->name = path.mid(cut + 1);
                    // The raw pointer is taken before `child` is moved away, and `up` is used for
                    // the last time before the insert, which may rehash and invalidate it.
                    last = Built{child.get(), up->underSlashRoot};
                    up->node->children.push_back(std::move(child));
                    nodes.insert(path, last);
                } else {
                    last = descend(up.value(), up->node->path,
                                   path.mid(cut + 1).split(QLatin1Char('/')));
                }
                placed = true;
                break;
            }
        }
        if (!placed) {
            const VolumeSplit split = DeskOs::splitVolume(path);
            auto rootIt = nodes.find(split.root);
            if (rootIt == nodes.end()) {
                auto root = std::make_shared<FolderNode>();
                root->path = split.root;
                root->name = DeskOs::volumeLabel(split.root);
                FolderNode* raw = root.get();
                roots.push_back(std::move(root));
                rootIt = nodes.insert(split.root,
                                      Built{raw, split.root == QStringLiteral("/")});
            }
            last = descend(rootIt.value(), split.root, split.segments);
        }
        last.node->ids += ids;
    }

    // Roots are ordered by path without regard to case, with the exact path deciding ties; the
    // folders below them are ordered by the sort key of their names.
    std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        const QString la = a->path.toLower();
        const QString lb = b->path.toLower();
        return la != lb ? la < lb : a->path < b->path;
    });
    for (auto& root : roots) sortChildren(*root);
    return roots;
}

// Returns the names from the root down to the folder, or an empty list if the tree has no such
// node. A root "/" is on the way to every path that starts with a slash, so a failed search there
// must leave `trail` empty for the next root, and trailOf does.
QStringList folderTrail(const std::vector<FolderNodeRef>& roots, const QString& pathIn) {
    const QString target = pathKey(pathIn);
    QStringList trail;
    for (const auto& root : roots) {
        if (onTheWay(root->path, target) && trailOf(*root, target, trail)) return trail;
    }
    return {};
}

QList<FolderRowRef> visibleFolderRows(const std::vector<FolderNodeRef>& roots,
                                      const QSet<QString>& collapsed) {
    QList<FolderRowRef> out;
    for (const auto& root : roots) visit(root, 0, collapsed, out);
    return out;
}

FolderEntries songFolders(const QStringList& songPaths, const QStringList& scanDirs) {
    QStringList prefixes;
    for (const QString& dir : scanDirs) {
        QString p = pathKey(dir);
        // The closing slash keeps "/music" from also matching "/music2/song.mp3".
        if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
        prefixes.append(p);
    }
    FolderEntries out;
    QHash<QString, size_t> slot;
    for (const QString& raw : songPaths) {
        const QString path = pathKey(raw);
        const bool inside = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                        [&path](const QString& p) { return path.startsWith(p); });
        if (!inside) continue;
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        // Skips a path without a slash and a file directly in "/", for which no folder name would
        // remain.
        if (cut <= 0) continue;
        const QString folder = path.left(cut);
        auto it = slot.find(folder);
        if (it == slot.end()) {
            // The index is stored and not a pointer, since `out` may reallocate as it grows.
            // Folders come out in the order of their first song.
            it = slot.insert(folder, out.size());
            out.emplace_back(folder, QStringList());
        }
        // The keyed path is stored as the song's id, not the raw one that was passed in.
        out[it.value()].second.append(path);
    }
    return out;
}

// A folder counts as being in itself, and songs at any depth below it count too.
bool isInFolder(const QString& pathIn, const QString& folderIn) {
    const QString path = pathKey(pathIn);
    const QString folder = pathKey(folderIn);
    if (path == folder) return true;
    if (folder.endsWith(QLatin1Char('/'))) return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

}  // namespace orlun
