#pragma once
// Removing songs from the library: the question whether the files stay or go to the Trash
// (RemoveDialog), with notes about the paired devices, and the removal itself: Trash or
// hidden paths, the play queue, the sync base and a library reload. Songs whose file is not
// on this computer have a question of their own. Thread: main thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "library/track.h"
#include "widgets/overlay_dialog.h"

class QLabel;

namespace orlun {

class DeskButton;

// "A, B and 2 more" (English) / "A・B ほか 2 曲".
QString removeSongListText(const QList<Track>& tracks);

class RemoveDialog : public OverlayDialog {
    Q_OBJECT
public:
    // `baseNames`: the other paired computers; `excludedHere`: songs this computer no longer
    // keeps in sync (0 without other computers).
    RemoveDialog(QWidget* context, QList<Track> tracks, QStringList baseNames, int excludedHere);

    QString title() const;
    QString primaryLabel() const;
    // The notes shown, in order.
    QStringList notes() const;
    bool toTrash() const noexcept { return _toTrash; }
    void choose(bool toTrash);
    // Presses the primary button: answers the chosen option.
    void confirm() { done(_toTrash); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool onlyHere() const;
    QList<Track> _tracks;
    QStringList _baseNames;
    int _excludedHere;
    bool _toTrash = false;
    QList<QWidget*> _options;
};

// The question for songs that are not on this computer; answers true to remove.
class RemoveMissingDialog : public OverlayDialog {
    Q_OBJECT
public:
    RemoveMissingDialog(QWidget* context, const QList<Track>& tracks);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
};

QCoro::Task<> confirmRemoveTracks(QWidget* context, QList<Track> tracks);

}  // namespace orlun
