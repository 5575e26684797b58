/*
 * Replaces a file as a whole and deals with what stays beside it when a write is cut short or its
 * content is unusable. The new bytes take the target's name only when the commit succeeds, and the
 * folder is flushed after that, since the rename is an entry of the folder and not of the file.
 * The two helpers below work on sibling names: one deletes leftover temporaries, the other looks
 * for a free name for a copy, which the first then spares.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orlun {

namespace {

// More damaged copies than this in one folder means something else is wrong; stop there.
constexpr int kMaxBrokenCopies = 10000;

// Flushes a folder's entries, so that a rename inside it survives a power cut.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "broken" has six letters too, so without its exclusion the cleaner would delete kept copies.
// "AbC123" passes; "2.broken" already fails on its length of 8.
bool isTemporarySuffix(QStringView suffix) {
    if (suffix.size() != 6 || suffix == u"broken") return false;
    for (QChar c : suffix) {
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z') && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

}  // namespace

bool writeFileAtomic(const QString& path, const QByteArray& bytes,
                     const std::function<void()>& beforeCommit) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (beforeCommit) {
        try {
            beforeCommit();
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    // commit() flushes the data to disk before renaming over the target.
    if (!file.commit()) return false;
    syncFolder(folder);
    return true;
}

int removeStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    QDir dir = info.absoluteDir();
    int removed = 0;
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The name filter is a wildcard match that ignores case by default, so it can let through
        // names of other files; this literal comparison decides.
        if (!name.startsWith(prefix) || !isTemporarySuffix(QStringView(name).mid(prefix.size())))
            continue;
        const QFileInfo entry(dir.filePath(name));
        if (entry.isSymLink() || !entry.isFile()) continue;
        if (dir.remove(name)) ++removed;
    }
    return removed;
}

bool keepBrokenCopy(const QString& path) {
    for (int k = 1; k <= kMaxBrokenCopies; ++k) {
        const QString target = k == 1 ? path + QStringLiteral(".broken")
                                      : path + u'.' + QString::number(k) +
                                            QStringLiteral(".broken");
        // exists() follows links and answers false for a dangling one, so links are tested
        // separately and their names count as taken.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        return QFile::copy(path, target);  // never overwrites
    }
    return false;
}

}  // namespace orlun
