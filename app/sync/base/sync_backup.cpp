/*
 * Copies the database and its companions to part files, renames them once all are copied, and then
 * thins out older backups. The list of files made so far drives both the renaming and the cleanup
 * after a failure. Pruning is reached only after a complete backup, so a failed run never costs an
 * older copy.
 */
#include "sync/base/sync_backup.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace orlun {

namespace {

// The main file comes first, with an empty suffix. run depends on this order when it renames in
// reverse.
const QStringList kSuffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

void removeQuietly(const QString& path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace

QString SyncBackup::stamp(const QDateTime& now) {
    // Fixed-width fields from year to millisecond make text order equal time order, which prune
    // relies on. The time part has no colons, which Windows file names do not allow.
    return now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHHmmss_zzz"));
}

void SyncBackup::run(const QString& dataDir, const QDateTime& now) {
    const QString db = dataDir + QStringLiteral("/sync.db");
    if (!QFileInfo(db).isFile()) return;
    const QString folder = dataDir + QLatin1Char('/') + QLatin1String(kFolder);
    if (!QDir().mkpath(folder)) {
        throw PlatformError(QStringLiteral("backup_folder"), QStringLiteral("バックアップのフォルダを作れない: ") + folder);
    }
    // Partials of an interrupted earlier backup never count; drop them first.
    const auto stale = QDir(folder).entryList({QStringLiteral("*") + QLatin1String(kPartSuffix)},
                                              QDir::Files | QDir::Hidden);
    for (const auto& name : stale) QFile::remove(folder + QLatin1Char('/') + name);

    const QString base = folder + QStringLiteral("/sync_") + stamp(now) + QStringLiteral(".db");
    QStringList made;  // final names of the files copied so far
    bool ok = true;
    for (const auto& suffix : kSuffixes) {
        const QString source = db + suffix;
        if (!suffix.isEmpty() && !QFileInfo::exists(source)) continue;
        const QString target = base + suffix;
        const QString part = target + QLatin1String(kPartSuffix);
        removeQuietly(part);
        // An existing target, such as one from a run in the same millisecond, fails this backup.
        // It is not yet in the list, so the cleanup leaves the existing file alone.
        if (QFileInfo::exists(target) || !QFile::copy(source, part)) {
            removeQuietly(part);
            ok = false;
            break;
        }
        made.append(target);
    }
    if (ok) {
        // Companions first, the main copy last: only a complete copy gets the name that
        // counts.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            // A failure here can leave some files renamed and others not, so the cleanup removes
            // both names of each.
            if (!QFile::rename(*it + QLatin1String(kPartSuffix), *it)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        for (const auto& target : made) {
            removeQuietly(target + QLatin1String(kPartSuffix));
            removeQuietly(target);
        }
        return;
    }
    prune(folder);
}

void SyncBackup::prune(const QString& backupDir) {
    // The pattern must end in ".db", so companions and part files do not count as copies.
    static const QRegularExpression mainCopy(QStringLiteral("sync_[^\\\\/]+\\.db$"));
    QStringList copies;
    const auto entries = QDir(backupDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const auto& info : entries) {
        if (mainCopy.match(info.filePath()).hasMatch()) copies.append(info.filePath());
    }
    std::sort(copies.begin(), copies.end(), std::greater<>());
    // Sorted newest first, the entries from index 3 on are surplus: of five copies, those at 3 and
    // 4 go, each with its companions.
    for (qsizetype i = kKeep; i < copies.size(); ++i) {
        for (const auto& suffix : kSuffixes) removeQuietly(copies[i] + suffix);
    }
}

}  // namespace orlun
