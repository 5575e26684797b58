#pragma once
// The blurred cover behind the lyrics card: the cover scaled 1.25 times about the card's
// centre, blurred (edges clamped) and tinted, kept until the cover, the card size or the
// pixel ratio changes. Thread: main thread; nothing here throws beyond allocation.

#include <QImage>
#include <QSizeF>

namespace orlun {

class LyricsBackdrop {
public:
    static constexpr double coverScale = 1.25;
    static constexpr double blurSigma = 22;  // at a 300 px card
    static constexpr QRgb tint = 0x8C0B1424;

    // The tinted, blurred backdrop of a square card of `side` logical pixels.
    const QImage& image(const QImage& cover, double side, qreal dpr);

private:
    QImage _image;
    qint64 _coverKey = 0;
    double _side = 0;
    qreal _dpr = 0;
};

}  // namespace orlun
