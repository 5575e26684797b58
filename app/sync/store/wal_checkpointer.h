#pragma once
// WalCheckpointer: copies a WAL database's log back into the database file on a thread of
// its own, so that no commit on the owning connection waits for a checkpoint and its file
// syncs. Installed on a connection, it replaces SQLite's automatic checkpoint: after every
// commit it learns the log's length, and once the log holds kPages pages it asks its thread
// for a passive checkpoint over a second connection (which never blocks the writer). The
// log starts over only when a transaction begins with all of it copied, which a writer that
// never pauses does not let happen; so once the thread is nearly through, the log asks for a
// catch-up: the thread copies the last frames, and a long-running writer that rests between
// slices (see catchUpPending) waits until it is done before its next transaction; a log of
// kCatchUpLongPages asks for a catch-up however far behind the thread is. When the
// log still grows past kFallbackPages (the thread cannot keep up or cannot open the file),
// the committing connection copies everything itself, as SQLite would.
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
    static constexpr int kCatchUpLongPages = 4 * kPages;
    static constexpr int kFallbackPages = 8 * kPages;
    static constexpr int kFallbackWaits = 250;  // milliseconds at most for the thread's copy

    // Takes over the checkpoints of `db`, the connection to the database file at `path`.
    WalCheckpointer(sqlite3* db, QString path);
    // Stops the thread (waiting for a checkpoint in progress) and closes its connection;
    // the owning connection checkpoints on its own again.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Makes every commit so far durable. Throws SqliteError when the log cannot be synced.
    void syncLog();
    // Whether the thread is copying the last frames of a nearly copied log: a writer that
    // waits until this turns false before its next transaction lets the log start over.
    bool catchUpPending() const noexcept;
    // Checkpoints finished by the thread (for tests and measurements).
    int checkpoints() const noexcept { return _done.load(); }

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    int request();  // answers the request's number (0 while stopping)
    void run();

    sqlite3* _db;
    QString _path;
    bool _unsynced = false;
    int _lastPages = 0;
    std::atomic<int> _backfilled{0};  // frames the thread's last checkpoint copied
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _wanted = false;
    bool _catchUp = false;     // a catch-up was asked for since the log last started over
    int _catchUpSeq = 0;       // the request that the catch-up waits for
    int _requestSeq = 0;       // requests made (guarded by _mutex)
    std::atomic<int> _finishedSeq{0};  // the request seen by the thread's last finished run
    bool _stopping = false;
    std::atomic<int> _done{0};
    std::thread _thread;
};

}  // namespace orlun
