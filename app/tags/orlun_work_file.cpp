/*
 * Recognises work files by a marker in their name and removes those that have been left behind.
 * The asynchronous cleanup takes the time first and hands the folder walk to a worker. The walk
 * deletes a file only when its name, its type and its age all qualify, and it reports how many it
 * removed.
 */
#include "tags/orlun_work_file.h"

#include "core/async.h"

#include <QFile>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orlun {

namespace {
constexpr const char* kMarker = ".orlun-new-";
}

bool isOrlunWorkFile(const QString& path) {
    // Either separator counts. Without one, both searches give -1 and the whole string is the
    // name, because mid starts at 0.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')),
                                   path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1).contains(QLatin1String(kMarker));
}

bool isDefaultReceiveFolder(const QString& folder) {
    QString p = folder;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.endsWith(QLatin1Char('/'))) p.chop(1);
    // Compares only the last folder name, ignoring case: "D:\Music\Orlun\" matches,
    // "/music/orlun/new" does not. A path of slashes alone is chopped to nothing and does not
    // match.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).toLower() == QLatin1String("orlun");
}

QCoro::Task<int> cleanStaleWorkFiles(QString folder, Clock& clock) {
    // Read before the worker starts, so the clock reference is not carried into it.
    const qint64 nowMs = clock.nowMs();
    return runInWorker([folder = std::move(folder), nowMs] {
        return cleanStaleWorkFilesSync(folder, nowMs);
    });
}

int cleanStaleWorkFilesSync(const QString& folder, qint64 nowMs) noexcept {
    namespace fs = std::filesystem;
    int count = 0;
    try {
        const fs::path root(QFile::encodeName(folder).toStdString());
        std::error_code ec;
        // A folder that does not exist is not an error; there is nothing to clean.
        if (!fs::exists(fs::symlink_status(root, ec))) return 0;
        const qint64 nowMicros = nowMs * 1000;
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
        if (ec) return 0;
        // With no directory options set, symbolic links to folders are not followed, so the walk
        // stays inside the given tree.
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            if (name.find(kMarker) == std::string::npos) continue;
            struct stat st {};
            // lstat looks at the entry itself, so links and folders whose names carry the marker
            // are left alone.
            if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const qint64 mtimeMicros = qint64(st.st_mtim.tv_sec) * 1'000'000 +
                                       qint64(st.st_mtim.tv_nsec) / 1000;
            // A modification time in the future gives a negative age, so that file is kept too.
            if (nowMicros - mtimeMicros < kStaleWorkFileMicros) continue;
            if (::unlink(entry.path().c_str()) == 0) ++count;
        }
    } catch (...) {
    }
    // After an error part-way this is still the number of files deleted until then.
    return count;
}

}  // namespace orlun
