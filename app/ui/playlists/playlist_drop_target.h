#pragma once
// PlaylistDropTarget: makes a widget take song drags (the songs of a song table) for one
// playlist. A drag is taken only when it carries at least one song; while one hovers, the
// hover callback gets (true, its song count), and (false, 0) when it leaves or drops. A drop
// adds the songs the playlist does not hold yet and reports how many were added. Files from
// outside the program are left to the window's file import. Thread: main thread.

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace orlun {

class PlaylistDropTarget : public QObject {
    Q_OBJECT
public:
    using Hover = std::function<void(bool hovering, int count)>;

    // Installs itself on `target` (which owns it).
    PlaylistDropTarget(QWidget* target, QString playlistId, Hover onHover);

    bool hovering() const noexcept { return _count > 0; }
    int count() const noexcept { return _count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHover(int count);

    QWidget* _target;
    QString _id;
    Hover _onHover;
    int _count = 0;
};

}  // namespace orlun
