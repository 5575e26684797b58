#pragma once
// WalCheckpointer: copies a WAL database's log back into the database file on a thread of
// its own, so that no commit on the owning connection waits for a checkpoint and its file
// syncs. Installed on a connection, it replaces SQLite's automatic checkpoint: after every
// commit it learns the log's length, and once the log holds kPages pages it asks its thread
// for a passive checkpoint over a second connection (which never blocks the writer). The
// log starts over only when a transaction begins with all of it copied, so the committing
// connection copies the last few frames itself once the thread is nearly through, and
// everything when the log still grows past kFallbackPages (the thread cannot keep up or
// cannot open the file), as SQLite would.
//
// It also knows whether commits happened since the log was last synced: syncLog() makes
// them durable (an fdatasync of the log) for callers that must not lose them on power loss
// under synchronous=NORMAL.
//
// Thread: install, syncLog and the destructor on the connection's thread; the checkpoint
// runs on the checkpointer's own thread.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace orlun {

class WalCheckpointer {
public:
    static constexpr int kPages = 1000;
    static constexpr int kCatchUpPages = 256;
    static constexpr int kFallbackPages = 8 * kPages;

    // Takes over the checkpoints of `db`, the connection to the database file at `path`.
    WalCheckpointer(sqlite3* db, QString path);
    // Stops the thread (waiting for a checkpoint in progress) and closes its connection;
    // the owning connection checkpoints on its own again.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Makes every commit so far durable. Throws SqliteError when the log cannot be synced.
    void syncLog();
    // Checkpoints finished by the thread (for tests and measurements).
    int checkpoints() const noexcept { return _done.load(); }

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    void request();
    void run();

    sqlite3* _db;
    QString _path;
    bool _unsynced = false;
    int _lastPages = 0;
    std::atomic<int> _backfilled{0};  // frames the thread's last checkpoint copied
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _wanted = false;
    bool _stopping = false;
    std::atomic<int> _done{0};
    std::thread _thread;
};

}  // namespace orlun
