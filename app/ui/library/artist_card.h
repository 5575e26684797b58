#pragma once
// ArtistCard: one artist of the artist grid: the cover of the artist's first song clipped to
// a circle (an accent ring while hovered), the name and the album and song counts. Click
// opens the artist, double click plays the artist's songs, a secondary click opens the
// track menu of them. Thread: main thread.

#include <QTimer>
#include <QWidget>

#include "library/artist.h"

namespace orlun {

class CoverArt;

class ArtistCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPlayLabel = QStringLiteral("アーティストから再生");

    ArtistCard(Artist artist, double size, QWidget* parent = nullptr);

    const Artist& artist() const noexcept { return _artist; }
    double size() const noexcept { return _size; }
    bool hovered() const noexcept { return _hovered; }
    // "2 albums · 14 songs" / "2 枚 · 14 曲".
    static QString countsText(const Artist& artist);

    void open();
    void play();
    void openMenu(QPointF windowPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Artist _artist;
    double _size;
    bool _hovered = false;
    bool _pressed = false;
    CoverArt* _art;
    QTimer _tap;
};

}  // namespace orlun
