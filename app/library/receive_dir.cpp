/*
 * Chooses the folder for received songs and the music folders that a change of it calls for. A
 * configured folder ends the decision at once; otherwise an old folder wins over the new default
 * only if copies were recorded under it or a disk listing finds a song. Folders are compared by
 * their folderKey, not by their raw text.
 */
#include "library/receive_dir.h"

#include <QFileInfo>

#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/folder_scan.h"

namespace orlun {

namespace {

QString folderKey(const QString& dir) { return pathKey(FolderLibrary::norm(dir)); }

// a equals b or lies inside it.
bool liesUnder(const QString& a, const QString& b) {
    const QString ka = folderKey(a);
    const QString kb = folderKey(b);
    // The added slash stops a sibling from matching: "/m/ab" starts with "/m/a" but not with
    // "/m/a/".
    return ka == kb || ka.startsWith(kb + QLatin1Char('/'));
}

bool liesUnderAny(const QString& dir, const QStringList& folders) {
    for (const QString& f : folders) {
        if (liesUnder(dir, f)) return true;
    }
    return false;
}

}  // namespace

QString joinDir(const QString& a, const QString& b) {
    return FolderLibrary::norm(a) + QLatin1Char('/') + b;
}

ReceiveDirDecision decideReceiveDir(const std::optional<QString>& firstMusicDir,
                                    const ReceivedUnderFn& hasReceivedUnder,
                                    const QString& defaultMusicDir, const QString& configured,
                                    const QString& supportDir) {
    if (!configured.isEmpty()) return {configured, false};
    const QString base = firstMusicDir ? *firstMusicDir : joinDir(supportDir, QStringLiteral("music"));
    const QString oldDir = joinDir(base, kOrlunFolderName);
    const QString newDir = joinDir(defaultMusicDir, kOrlunFolderName);
    if (folderKey(oldDir) == folderKey(newDir)) return {newDir, false};
    const bool received = hasReceivedUnder && hasReceivedUnder(folderKey(oldDir) + QLatin1Char('/'));
    // persist makes the caller store this folder, so the next call returns it as configured even
    // if its songs are gone by then.
    if (received || dirHasSongs(oldDir)) return {FolderLibrary::norm(oldDir), true};
    return {newDir, false};
}

bool dirHasSongs(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    for (const QString& file : listFilesSkipping(dir)) {
        const QString path = pathKey(file);
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !isAudioExtension(path.mid(dot + 1))) continue;
        if (isWorkFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1))) continue;
        return true;
    }
    return false;
}

QStringList dirsToAddOnReceiveChange(const QStringList& musicDirs, const QString& newDir,
                                     const QString& oldDir) {
    QStringList result;
    if (!liesUnderAny(newDir, musicDirs)) result.append(newDir);
    // An old folder inside newDir needs no entry, as newDir is either in the result or already
    // under a music folder.
    if (oldDir.isEmpty() || liesUnder(oldDir, newDir)) return result;
    if (!liesUnderAny(oldDir, musicDirs) && dirHasSongs(oldDir)) result.append(oldDir);
    return result;
}

}  // namespace orlun
