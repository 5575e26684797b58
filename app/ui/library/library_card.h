#pragma once
// LibraryCard: what the album and artist cards share: the cover of the first song above two
// lines of text, a hover state, and the gestures. A click opens the card's place once the
// double-click interval has passed without a second click, a double click plays its songs,
// a secondary click opens the track menu of them. A card says what it shows through its
// Face and may draw more over a hovered cover. Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track_rows.h"
#include "widgets/desk_nav.h"
#include "ui/library/cover_art.h"

namespace orlun {

class CardGestures;

class LibraryCard : public QWidget {
    Q_OBJECT
public:
    // What a card shows and does; the texts that follow the language are asked when painted.
    struct Face {
        TrackRows tracks;  // played and listed in the menu; the first one gives the cover
        QString name;         // the first line and the name of what is played
        QString playLabel;    // the play source's label
        DeskPlace place;      // where a click goes
        CoverLook look;
        bool showAlbum = false;       // whether the track menu offers the album
        bool playsFromCover = false;  // whether the disc starts from the cover
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        double subtitleSize = 12;    // points
        double subtitleHeight = 18;  // pixels
    };

    double size() const noexcept { return _size; }
    bool hovered() const noexcept;
    QRectF coverRect() const { return {0, 0, _size, _size}; }
    // The second line.
    virtual QString subtitle() const = 0;

    // Goes to the card's place.
    void open();
    // Plays the songs from the first.
    void play();
    // The track menu of the songs at a window position.
    void openMenu(QPointF windowPos);
    // The cover's rectangle in window coordinates; none before it is laid out.
    std::optional<QRectF> coverInWindow() const;

protected:
    // `size` is the card (and cover) width.
    LibraryCard(Face face, double size, QWidget* parent);

    // Draws what a hovered card shows over its cover.
    virtual void paintHover(QPainter& painter, const QRectF& cover, const OrPalette& palette) = 0;
    // Whether a click at `pos` plays at once instead of opening.
    virtual bool playsAt(QPointF pos) const;

    void paintEvent(QPaintEvent* event) override;

private:
    Face _face;
    double _size;
    CoverArt* _art;
    CardGestures* _gestures;
};

}  // namespace orlun
