#pragma once
// LibraryRemoval: taking songs of this computer out of sync (the remove dialogs), the other
// files that belong to removed songs, missing songs (sync tracks without a file here) and
// reclaiming them from other devices, and the lines of the files peers asked to trash.
//
// Path keys keep case (core/path_key.h).
//
// Thread: the main loop.

#include "library/track.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class LibraryIndexer;
class LibraryLinks;
class PeerTrash;
class SyncStack;

class LibraryRemoval : public QObject {
    Q_OBJECT
public:
    LibraryRemoval(SyncStack& stack, LibraryLinks& links, LibraryIndexer& indexer, PeerTrash& peerTrash);
    ~LibraryRemoval() override;

    // Whether the song's file is a copy received from another device (the sync base's
    // received-copy index; nothing is known as received before start).
    bool isReceivedCopy(const Track& track);

    // Takes the songs out of sync in one store transaction; trashFiles asks the other
    // devices to trash their copies too. A song that another library file still holds keeps
    // its sync track, and its file record moves to that file.
    void forgetTracks(const QList<Track>& tracks, bool trashFiles);
    // The other files of the songs being removed (recorded copies and received lyrics) that
    // the user did not select; nothing for a song that an unselected library file still uses.
    QStringList extraFilesToTrash(const QList<Track>& tracks);
    // The pure rule of extraFilesToTrash.
    static QStringList extraTrashPaths(const QStringList& selectedKeys,
                                       const std::function<QStringList(const QString& id)>& filesOf,
                                       const QHash<QString, QString>& pathIndex,
                                       const QHash<QString, QString>& received);
    // Deletes the placeholders' sync tracks (no trash request); a refused one is skipped.
    void forgetMissing(const QList<Track>& placeholders);

    // Placeholders for every live sync track without a file here (not among the sync base's
    // sendable ids) that is not replaced by another song; cached until the selection version
    // changes.
    QList<Track> missingTracks();
    bool canReclaim(const Track& placeholder, const std::map<QString, std::set<QString>>& expectedSources,
                    const std::set<QString>& wantedHere);
    // Asks for the placeholders' files back; answers how many were accepted and runs a round
    // when any was.
    int reclaimTracks(const QList<Track>& placeholders);
    qint64 reclaimBytes(const QList<Track>& placeholders);
    void cancelReclaim(const QList<Track>& placeholders);
    std::set<QString> reclaimPendingIds();

    // One line per waiting file: its title (else its file name), " — " and its artist.
    QStringList trashWaitingLines();

private:
    SyncStack& _stack;
    LibraryLinks& _links;
    LibraryIndexer& _indexer;
    PeerTrash& _peerTrash;
    std::optional<int> _missingVersion;
    QList<Track> _missingCache;
};

}  // namespace orlun
