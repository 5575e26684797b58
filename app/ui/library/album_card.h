#pragma once
// AlbumCard: one album of the album grid and of the artist screen's album strip: the cover
// with the glass sheen, the title and the album artist with the year. While hovered an
// accent frame and a glass play button show over the cover. Click opens the album, double
// click (or the play button) plays it, a secondary click opens the track menu of its songs.
// Thread: main thread.

#include <QTimer>
#include <QWidget>
#include <optional>

#include "library/album.h"

namespace orlun {

class CoverArt;

class AlbumCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPlayLabel = QStringLiteral("アルバムから再生");
    static constexpr double kPlayButton = 40;

    // `size` is the card (and cover) width.
    AlbumCard(Album album, double size, QWidget* parent = nullptr);

    const Album& album() const noexcept { return _album; }
    double size() const noexcept { return _size; }
    bool hovered() const noexcept { return _hovered; }
    QRectF coverRect() const { return {0, 0, _size, _size}; }
    QRectF playButtonRect() const;
    // "Artist · 2021", or the artist alone without a year.
    QString subtitle() const;

    // Goes to the album place.
    void open();
    // Plays the album from its first song; the disc starts from the cover.
    void play();
    // The track menu of the album's songs at a window position.
    void openMenu(QPointF windowPos);
    // The cover's rectangle in window coordinates; none before it is laid out.
    std::optional<QRectF> coverInWindow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Album _album;
    double _size;
    bool _hovered = false;
    bool _pressed = false;
    CoverArt* _art;
    QTimer _tap;  // a click waits this long for a second one
};

}  // namespace orlun
