#pragma once
// The 24 px strip along the bottom of the desktop window. Left: the long work going on
// (importing dropped songs, scanning the music folders) with a progress bar, else the sync
// state; right: the watch note, the library's size in songs and hours, and the maker's
// mark. It rebuilds whenever the media library, the folder library's progress or the window
// preferences change. Thread: main thread.

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "library/track.h"

namespace orlun {

class FolderLibrary;
class MediaLibrary;
class WinPrefs;
struct ScanProgress;

// "1,234 songs · 5,000 h": the count and the total hours (rounded; none under 30 min).
QString statusLibraryText(const QList<Track>& tracks);
// "Watching 3 music folders".
QString statusWatchText(int folders);
// "today 9:05" or "3/7 21:30".
QString statusTimeText(const QDateTime& time, const QDateTime& now);

class DeskStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 24;

    // What the left side shows while work runs: a text, and the fraction done (none:
    // indeterminate).
    struct Work {
        QString text;
        std::optional<double> fraction;
    };
    // The sync part of the left side, filled by the sync base's owner: a text (empty: none)
    // and the colour of its dot (none: no dot).
    struct SyncPart {
        QString text;
        std::optional<QColor> dot;
    };

    DeskStatusBar(MediaLibrary* library, FolderLibrary* folders, WinPrefs* prefs,
                  QWidget* parent = nullptr);

    void setWindowWidth(double width);
    void setSyncPart(std::function<SyncPart()> part) { _syncPart = std::move(part); }

    // The work shown now (import first, then scan), or none.
    std::optional<Work> workPart() const;
    // The texts shown now: left, watch note, library summary.
    QString leftText() const;
    QString watchText() const;
    QString libraryText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MediaLibrary> _library;
    QPointer<FolderLibrary> _folders;
    QPointer<WinPrefs> _prefs;
    double _windowWidth = 0;
    std::function<SyncPart()> _syncPart;
};

}  // namespace orlun
