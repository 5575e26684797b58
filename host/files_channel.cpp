/*
 * Serves each call on its own, with no state kept between calls. handle() picks the work by method
 * name: the pickers wait for a panel and answer null when it yields no paths, while both recycle
 * methods go through trash() and differ only in how they report its results.
 */
#include "files_channel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "channel_args.h"
#include "core/contracts/files_channel.h"
#include "core/errors.h"
#include "open_panel.h"

namespace orlun {

QVariantMap FilesChannel::trash(const QStringList& paths) {
    // Without its data folder, QFile::moveToTrash would move into the working folder and
    // still report success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const bool dataReady = !data.isEmpty() && QDir().mkpath(data);
    QVariantMap moved;
    for (const QString& path : paths) {
        // A second move of the same path would find the file gone and replace true with false.
        if (moved.contains(path)) continue;
        bool ok = false;
        // Without a data folder, or for an empty path, no move is tried and the path is recorded
        // as false.
        if (dataReady && !path.isEmpty()) {
            QFile file(path);
            ok = file.moveToTrash();
        }
        moved.insert(path, ok);
    }
    return moved;
}

QCoro::Task<QVariant> FilesChannel::handle(QString method, QVariant argument, QWidget* parent) {
    const ChannelArgs args(argument);
    const QString title = args.textOr(files_channel::key::title);
    QPointer<QWidget> window(parent);

    if (method == files_channel::method::pickFolder) {
        OpenPanel panel{title, true, false, {}};
        auto running = panel.run(window);
        const std::optional<QStringList> paths = co_await std::move(running);
        if (!paths) co_return QVariant();
        // first() needs at least one entry, so this relies on the panel answering nullopt, not an
        // empty list, when nothing is chosen.
        co_return paths->first();
    }
    if (method == files_channel::method::pickFiles) {
        const QString filter = args.textOr(files_channel::key::filter);
        OpenPanel panel{title, false, true, OpenPanel::filterExtensions(filter)};
        auto running = panel.run(window);
        const std::optional<QStringList> paths = co_await std::move(running);
        if (!paths) co_return QVariant();
        co_return *paths;
    }
    if (method == files_channel::method::recycle) {
        const QStringList paths = args.texts(files_channel::key::paths).value_or(QStringList());
        // A missing or mixed list also arrives here as empty. Without this test the loop below
        // would find no failure and report success.
        if (paths.isEmpty()) co_return false;
        const QVariantMap moved = trash(paths);
        for (const QVariant& ok : moved) {
            // One failure makes the whole answer false, yet files already moved stay in the Trash.
            if (!ok.toBool()) co_return false;
        }
        co_return true;
    }
    if (method == files_channel::method::recycleEach) {
        const QStringList paths = args.texts(files_channel::key::paths).value_or(QStringList());
        // Unlike recycle, this answers an empty map when the paths are missing or invalid.
        co_return trash(paths);
    }
    throw NotImplementedError(files_channel::name, method);
}

}  // namespace orlun
