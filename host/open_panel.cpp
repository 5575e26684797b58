/*
 * Builds a file or folder dialog from the panel's fields and lets a coroutine wait for its
 * outcome. run() gets the dialog from create(), opens it without blocking and suspends on a future
 * that the dialog's signals complete. The fields are read before that suspension, and the dialog
 * is reached through a QPointer afterwards.
 */
#include "open_panel.h"

#include <QDir>
#include <QFileDialog>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace orlun {

QStringList OpenPanel::filterExtensions(const QString& filter) {
    QStringList out;
    for (QString piece : filter.split(u';', Qt::SkipEmptyParts)) {
        qsizetype b = 0, e = piece.size();
        while (b < e && (piece[b] == u' ' || piece[b] == u'\t')) ++b;
        while (e > b && (piece[e - 1] == u' ' || piece[e - 1] == u'\t')) --e;
        piece = piece.mid(b, e - b);
        // "*.m3u8" becomes "m3u8" and "*.*" becomes "*", which the next line drops because it sets
        // no limit.
        piece.replace(QStringLiteral("*."), QString());
        if (piece.isEmpty() || piece == QLatin1String("*")) continue;
        out << piece;
    }
    return out;
}

QFileDialog* OpenPanel::create(QWidget* parent) const {
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Start in the home folder, not in the working folder the program was started from.
    dialog->setDirectory(QDir::homePath());
    if (!title.isEmpty()) dialog->setWindowTitle(title);
    if (folders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setOption(QFileDialog::ReadOnly, true);  // no folder creation
    }
    QStringList patterns;
    for (const QString& ext : extensions) {
        // Names are matched with case here; offer the usual spellings of each extension.
        for (const QString& form : {ext, ext.toLower(), ext.toUpper()}) {
            // "mp3" gives "*.mp3 *.MP3", while "Mp3" gives three patterns; the check below drops
            // repeats.
            const QString pattern = QStringLiteral("*.") + form;
            if (!patterns.contains(pattern)) patterns << pattern;
        }
    }
    if (!patterns.isEmpty()) dialog->setNameFilter(patterns.join(u' '));
    return dialog;
}

QCoro::Task<std::optional<QStringList>> OpenPanel::run(QWidget* parent) const {
    QPointer<QFileDialog> dialog(create(parent));
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    // Settled by the dialog's end or by its destruction with the window, whichever comes first.
    auto result = std::make_shared<QPromise<int>>();
    result->start();
    QFuture<int> done = result->future();
    auto settle = [result](int code) {
        // A dialog that finishes normally is destroyed later and settles again; this keeps the
        // first code. The lambdas share ownership of the promise because that second call can come
        // after the coroutine has ended.
        if (result->future().isFinished()) return;
        result->addResult(code);
        result->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QDialog::Rejected); });
    dialog->open();
    const int code = co_await done;

    std::optional<QStringList> paths;
    // Null when the window took the dialog with it; paths then stays nullopt.
    if (dialog) {
        if (code == QDialog::Accepted) {
            const QStringList chosen = dialog->selectedFiles();
            if (!chosen.isEmpty()) paths = chosen;
        }
        // Otherwise a closed dialog would live on as a child of its parent.
        dialog->deleteLater();
    }
    co_return paths;
}

}  // namespace orlun
