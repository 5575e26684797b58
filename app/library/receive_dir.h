#pragma once
// Where songs sent by the user's other devices are received ("Orlun" in the default music
// folder, or an older "Orlun" folder of the first music folder that is already in use), and
// which folders to offer as music folders when the user picks another receive folder.
//
// Paths are compared as path keys of their normalised forms (case kept).
// Thread: any (dirHasSongs lists folders and blocks).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orlun {

// The last component of the default receive folder and of the import folder.
inline const QString kOrlunFolderName = QStringLiteral("Orlun");

struct ReceiveDirDecision {
    QString dir;
    // The caller stores `dir` as "win.receiveDir".
    bool persist = false;

    bool operator==(const ReceiveDirDecision&) const = default;
};

// Whether sync has recorded received copies whose path key begins with the given prefix
// (a folder's path key followed by "/").
using ReceivedUnderFn = std::function<bool(const QString& prefix)>;

// firstMusicDir: the first music folder, if any; defaultMusicDir: the platform's default
// music folder; configured: the stored "win.receiveDir" (empty when unset); supportDir: the
// application support folder. Does not throw (a throwing predicate is passed through).
ReceiveDirDecision decideReceiveDir(const std::optional<QString>& firstMusicDir,
                                    const ReceivedUnderFn& hasReceivedUnder,
                                    const QString& defaultMusicDir, const QString& configured,
                                    const QString& supportDir);

// Whether a folder holds at least one song (skipped folders not entered, work files not
// counted). A folder that is missing or cannot be listed holds none. Does not throw.
bool dirHasSongs(const QString& dir);

// The folders that should become music folders when the receive folder changes from oldDir
// (empty: none was set) to newDir: newDir unless it lies in a music folder, and oldDir when
// it lies in none, is not inside newDir and still holds songs. Does not throw.
QStringList dirsToAddOnReceiveChange(const QStringList& musicDirs, const QString& newDir,
                                     const QString& oldDir);

// The normalised folder a, "/", then b.
QString joinDir(const QString& a, const QString& b);

}  // namespace orlun
