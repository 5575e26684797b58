#pragma once
// An exclusive lock on the App's data folder for the life of the process, so that two
// instances never write the same stores. flock(2) on "instance.lock" in the folder: the
// kernel drops the lock when the process ends, however it ends.
// Thread: any; the object owns the lock file's descriptor.

#include <QString>

namespace orlun {

class DataFolderLock {
public:
    enum class Outcome {
        locked,      // this process holds the folder
        heldElsewhere,  // another process holds it
        failed,      // the folder or the lock file could not be made or opened
    };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock without waiting. Creates the folder and the lock file only when no
    // other process holds the lock (a held lock means both exist already). On failure,
    // `error` says why (the system's text).
    Outcome acquire(const QString& folder);
    bool isLocked() const noexcept { return _fd >= 0; }
    QString error() const { return _error; }

    static QString lockFileName() { return QStringLiteral("instance.lock"); }
    // Gives the lock up; nothing when not held.
    void release() noexcept;

private:
    int _fd = -1;
    QString _error;
};

}  // namespace orlun
