#pragma once
// The import of files and folders dropped on the desktop window: the summary of what was
// done, the question whether a dropped folder becomes a music folder, and the hint drawn
// while files are dragged over the window. Thread: main thread.

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "library/file_import.h"

namespace orlun {

class DesktopPrefs;

// The summary lines of a drop import in the present language (empty when nothing happened).
QStringList dropSummaryLines(const ImportResult& result, int foldersAdded);
// The lines as one snack text: joined by ". " in English, "。" in Japanese.
QString dropSummaryText(const QStringList& lines);

// Asks whether `folder` becomes a music folder: true (add), false (do not add) or none
// (dismissed). A ticked "Don't ask again" stores the answer in "win.dropFolder".
QCoro::Task<std::optional<bool>> askAddFolder(QWidget* context, QString folder, DesktopPrefs* prefs);

// The hint shown while files are dragged over the window; it takes no pointer input.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent = nullptr);
    static QString title();
    static QStringList lines();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orlun
