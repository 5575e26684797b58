#include "core/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace orlun {

bool writeFileAtomic(const QString& path, const QByteArray& bytes,
                     const std::function<void()>& beforeCommit) {
    QDir().mkpath(QFileInfo(path).absolutePath());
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
    return file.commit();
}

}  // namespace orlun
