#pragma once
// DiscIntroDrop: the second half of the disc intro inside the band's record player: from
// ms 700 until the landing at 1150 the record drops from above the band onto the platter
// (design point (180, 206), diameter 316), clipped to the band. The turntable draws it
// above its record and below the arm. Thread: main thread.

#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include "ui/nowplaying/player_look.h"

class QPainter;

namespace orlun {

class DiscIntro;

struct DiscIntroDrop {
    QPointer<DiscIntro> intro;
    PlayerLook look;
    QPointF bandOffset{12, 8};  // where the record player sits in the band
    double playerSize = 400;    // P
    QSizeF bandSize;

    bool operator==(const DiscIntroDrop& o) const noexcept {
        return intro == o.intro && look == o.look && bandOffset == o.bandOffset &&
               playerSize == o.playerSize && bandSize == o.bandSize;
    }

    // Whether anything is drawn now (the intro runs and 700 <= ms < 1150).
    bool active() const noexcept;
    // The band rectangle in the player's design units.
    QRectF bandInDesign() const noexcept;
    // Draws the falling disc in design coordinates.
    void paint(QPainter& painter) const;
};

}  // namespace orlun
