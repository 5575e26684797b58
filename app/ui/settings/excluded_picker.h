#pragma once
// The dialog behind "Folders to include": the direct subfolders of every music folder, each
// with a tick while its songs are shown. Unticking a folder adds it to the excluded set (as
// a path key) and shows how many loaded songs lie in it. The dialog works on a copy; the
// flow that opens it stores the copy on Save. Thread: main thread.

#include <QList>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "library/track.h"
#include "widgets/overlay_dialog.h"

class QScrollArea;

namespace orlun {

class ExcludedPicker : public OverlayDialog {
    Q_OBJECT
public:
    // `excluded`: the excluded folders' path keys in stored order; `tracks`: the loaded songs.
    ExcludedPicker(QWidget* context, QStringList candidates, QStringList excluded, QList<Track> tracks);

    // The direct subfolders of the music folders (folders only; a folder that cannot be
    // listed gives none), sorted by their lower-cased text.
    static QStringList candidatesOf(const QStringList& musicDirs);
    // The loaded songs whose path lies below `folder`.
    static int songsUnder(const QList<Track>& tracks, const QString& folder);
    // "1 song" / "3 songs" / "3 曲".
    static QString songCountText(int n);

    const QStringList& candidates() const noexcept { return _candidates; }
    // The working copy: the excluded folders' path keys.
    const QStringList& excluded() const noexcept { return _excluded; }
    bool isIncluded(const QString& folder) const;
    // Ticks (shows) or unticks (hides) a candidate and redraws the list.
    void setIncluded(const QString& folder, bool on);

private:
    void fillList();

    QStringList _candidates;
    QStringList _excluded;
    QList<Track> _tracks;
    QScrollArea* _scroll = nullptr;
};

// Opens the picker and answers the new excluded set on Save, nothing on Cancel or dismissal.
QCoro::Task<std::optional<QStringList>> pickExcludedDirs(QWidget* context, QStringList musicDirs,
                                                         QStringList excluded, QList<Track> tracks);

}  // namespace orlun
