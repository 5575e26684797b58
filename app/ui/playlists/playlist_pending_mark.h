#pragma once
// PlaylistPendingMark: "Waiting for review" when a change of the playlist waits for the
// user, else "Differs" when one was set aside, else nothing (no size). Underlined, in the
// warning colour; a click opens the playlist's change dialog. Follows the change source.
// Thread: main thread.

#include <QString>
#include <QWidget>

namespace orlun {

class PlaylistChangeSource;

class PlaylistPendingMark : public QWidget {
    Q_OBJECT
public:
    // `review` appends " · Review" to the label.
    PlaylistPendingMark(PlaylistChangeSource* changes, QString playlistId, double textSize, bool review,
                        QWidget* parent = nullptr);

    // The label for the playlist now (empty: no mark).
    static QString labelFor(const PlaylistChangeSource& changes, const QString& playlistId);
    // The text shown (empty: no mark).
    const QString& text() const noexcept { return _text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    PlaylistChangeSource* _changes;
    QString _id;
    double _size;
    bool _review;
    QString _text;
};

}  // namespace orlun
