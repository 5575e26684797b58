#pragma once
// SyncBackup: the copies of the sync database that every start of sync makes before opening
// it. The copies live in "backup" beside "sync.db" as "sync_" + stamp + ".db" (with "-wal"
// and "-shm" companions); the three newest are kept.
//
// Stamps are UTC, so the name order is the time order also across daylight-saving changes.
// A copy is made under a temporary name (".part" appended) and renamed only when every file
// of it is complete, so a failed copy never counts among the kept ones.
//
// Thread: any (blocking file work; the sync base runs it in a worker).

#include <QDateTime>
#include <QString>

namespace orlun {

class SyncBackup {
public:
    static constexpr int kKeep = 3;
    static constexpr char kFolder[] = "backup";
    static constexpr char kPartSuffix[] = ".part";

    // Backs up "sync.db" of dataDir at the given time; nothing when there is no database.
    // Throws PlatformError when the backup folder cannot be made. A failed copy ends the backup
    // quietly (its partial files removed, nothing pruned).
    static void run(const QString& dataDir, const QDateTime& now);
    // "2024-05-01T123456_789" from the time in UTC (milliseconds always, microseconds never
    // known here).
    static QString stamp(const QDateTime& now);
    // Keeps the kKeep newest main copies (by name, newest first) and deletes the others
    // with their companions; failures are ignored.
    static void prune(const QString& backupDir);
};

}  // namespace orlun
