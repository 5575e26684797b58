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
class DesktopPrefs;
struct ScanProgress;

// "1,234 songs · 5,000 h": the count and the total hours (rounded; none under 30 min).
QString statusLibraryText(const QList<Track>& tracks);
// The same for `songs` songs lasting `totalMs` together.
QString statusLibraryText(qint64 songs, qint64 totalMs);
// The songs' durations added up, in milliseconds.
qint64 totalDurationMs(const QList<Track>& tracks);
// "Watching 3 music folders".
QString statusWatchText(int folders);
// "today 9:05" or "3/7 21:30".
QString statusTimeText(const QDateTime& time, const QDateTime& now);
// "Lyrics for 2 songs need your answer".
QString statusLyricsText(int questions);

class WalkProgress;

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
    // The sync part of the left side, filled by the sync base's owner: a text (empty: none),
    // the colour of its dot (none: no dot), the fraction done of the work it reports (the
    // walking bar in front of the text; none: no bar) and the number of lyrics questions
    // waiting for the user (the clickable lyrics note after the text).
    struct SyncPart {
        QString text;
        std::optional<QColor> dot;
        std::optional<double> walk;
        int lyricsQuestions = 0;
    };

    DeskStatusBar(MediaLibrary* library, FolderLibrary* folders, DesktopPrefs* prefs,
                  QWidget* parent = nullptr);

    void setWindowWidth(double width);
    void setSyncPart(std::function<SyncPart()> part);
    // Reads the observed state again: the walking bar follows it and the strip repaints.
    void refresh();

    // The work shown now (import first, then scan), or none.
    std::optional<Work> workPart() const;
    // The texts shown now: left, watch note, library summary.
    QString leftText() const;
    QString watchText() const;
    QString libraryText() const;
    // The walking bar (shown while work runs) and where the lyrics note was drawn (empty
    // when none; a click there opens the Sync screen).
    WalkProgress* walker() const noexcept { return _walker; }
    QRectF lyricsNoteRect() const noexcept { return _lyricsRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The bar of the work shown now: (present, fraction); the import or scan first, then the
    // sync part's.
    std::optional<std::optional<double>> currentWalk() const;
    double walkWidth() const { return _windowWidth >= 1100 ? 170 : 100; }

    QPointer<MediaLibrary> _library;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    double _windowWidth = 0;
    std::function<SyncPart()> _syncPart;
    WalkProgress* _walker;
    QRectF _lyricsRect;
    // The total length of the library's songs, added up once per list: a large library
    // has tens of thousands of them and the strip repaints often. Dropped when the library
    // changes; kept with the list it was made from (its data and size), so that a list
    // taken over before that signal arrives is not summed wrongly.
    struct LibraryTotal {
        const Track* data = nullptr;
        qsizetype size = -1;
        qint64 ms = 0;
    };
    mutable std::optional<LibraryTotal> _libraryTotal;
};

}  // namespace orlun
