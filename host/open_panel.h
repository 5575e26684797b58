#pragma once
// The open panel of the files and media channels: Qt's own file dialog, window-modal over
// the main window, opening in the home folder, awaited without a nested event loop.
// Thread: main thread.

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

namespace orlun {

struct OpenPanel {
    QString title;          // the panel's message; none when empty
    bool folders = false;   // choose folders (and allow creating them) instead of files
    bool many = false;      // allow several choices
    QStringList extensions; // file-name extensions to allow; every file when empty

    // The configured dialog (not shown). Tests inspect it.
    QFileDialog* create(QWidget* parent) const;
    // Shows the panel and answers the chosen paths in their order, or nullopt when it is
    // cancelled, closed, gone with its window, or gives no path.
    QCoro::Task<std::optional<QStringList>> run(QWidget* parent) const;

    // Extensions of a filter of patterns separated by ";" ("*.m3u8;*.m3u" gives m3u8 and
    // m3u; "*" and "*.*" give none).
    static QStringList filterExtensions(const QString& filter);
};

}  // namespace orlun
