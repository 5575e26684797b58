#include "sync/store/wal_checkpointer.h"

#include "sync/store/sqlite_db.h"

#include <sqlite3.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orlun {

WalCheckpointer::WalCheckpointer(sqlite3* db, QString path) : _db(db), _path(std::move(path)) {
    sqlite3_wal_hook(_db, &WalCheckpointer::onCommit, this);
}

WalCheckpointer::~WalCheckpointer() {
    if (_thread.joinable()) {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_one();
        _thread.join();
    }
    // SQLite's own automatic checkpoint again (it replaces the hook).
    sqlite3_wal_autocheckpoint(_db, kPages);
}

int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* name, int pages) {
    auto* me = static_cast<WalCheckpointer*>(self);
    me->_unsynced = true;
    if (pages < me->_lastPages) {  // the log started over
        me->_backfilled.store(0);
        me->_catchUp = false;
    }
    me->_lastPages = pages;
    if (pages < kPages) return SQLITE_OK;
    if (pages >= kFallbackPages) {
        // The thread cannot keep up (or cannot open the file): copy everything here. While
        // the thread is in the middle of a copy, a second one is refused at once (busy);
        // wait for it, briefly, so that the log can start over at the next transaction.
        for (int tries = 0; tries < kFallbackWaits; ++tries) {
            if (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_BUSY) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        me->_catchUp = false;
        return SQLITE_OK;
    }
    // The log only starts over when a transaction begins with every frame copied, which a
    // copy running beside a busy writer seldom sees: once the thread has copied all but the
    // last few commits, the next copy is a catch-up that a pausing writer waits for. A writer
    // that outruns the thread (slow file syncs) is made to wait the same way once the log
    // is long, so that the copy on this connection stays a last resort.
    const int seq = me->request();
    const bool nearlyCopied = pages - me->_backfilled.load() <= kCatchUpPages;
    if ((nearlyCopied || pages >= kCatchUpLongPages) && !me->catchUpPending()) {
        me->_catchUp = true;
        me->_catchUpSeq = seq;
    }
    return SQLITE_OK;
}

bool WalCheckpointer::catchUpPending() const noexcept {
    return _catchUp && _finishedSeq.load() < _catchUpSeq;
}

int WalCheckpointer::request() {
    int seq = 0;
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return 0;
        _wanted = true;
        seq = ++_requestSeq;
    }
    if (!_thread.joinable()) {
        _thread = std::thread([this] { run(); });
    } else {
        _wake.notify_one();
    }
    return seq;
}

void WalCheckpointer::run() {
    sqlite3* own = nullptr;
    const QByteArray name = _path.toUtf8();
    int seq = 0;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _wanted || _stopping; });
            if (_stopping) break;
            _wanted = false;
            seq = _requestSeq;
        }
        if (own == nullptr) {
            if (sqlite3_open_v2(name.constData(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK) {
                sqlite3_close(own);  // the committing connection falls back to checkpointing
                own = nullptr;
                _finishedSeq.store(seq);  // no writer waits for a copy that cannot run
                continue;
            }
            sqlite3_busy_timeout(own, SqliteDb::kBusyTimeoutMs);
            // A first read makes the connection see the file's WAL mode.
            sqlite3_exec(own, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        }
        // Passive: copies what no reader still needs, never waits for the writer.
        int frames = 0;
        int copied = 0;
        if (sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) == SQLITE_OK) {
            _backfilled.store(copied);
        }
        ++_done;
        _finishedSeq.store(seq);
    }
    sqlite3_close(own);
}

void WalCheckpointer::syncLog() {
    if (!_unsynced) return;
    const QByteArray log = QFile::encodeName(_path + QStringLiteral("-wal"));
    const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {  // checkpointed and removed: everything is in the database file
            _unsynced = false;
            return;
        }
        throw SqliteError(SQLITE_IOERR_FSYNC, QStringLiteral("SQLite log: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    const int rc = ::fdatasync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        throw SqliteError(SQLITE_IOERR_FSYNC, QStringLiteral("SQLite log: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    _unsynced = false;
}

}  // namespace orlun
