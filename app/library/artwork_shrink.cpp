/*
 * Reads the picture's dimensions first, returns a fitting picture untouched, and otherwise has the
 * reader decode to the target size and encodes the result as PNG; exceptions end as nullopt too.
 */
#include "library/artwork_shrink.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace orlun {

std::optional<QByteArray> shrinkArtwork(const QByteArray& bytes, int size) noexcept {
    try {
        QBuffer in;
        in.setData(bytes);
        if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
        QImageReader reader(&in);
        const QSize full = reader.size();
        if (!full.isValid() || full.isEmpty()) return std::nullopt;
        if (size >= full.width() && size >= full.height()) return bytes;

        // A size of 0 or less still asks for one pixel.
        const int side = qMax(1, size);
        QSize target;
        // 1000x500 at 300 gives 300x150. For 4000x3 the height of 0.225 rounds to 0, so qMax lifts
        // it to 1.
        if (full.width() >= full.height()) {
            target = QSize(side, qMax(1, qRound(double(full.height()) * side / full.width())));
        } else {
            target = QSize(qMax(1, qRound(double(full.width()) * side / full.height())), side);
        }
        reader.setScaledSize(target);
        const QImage image = reader.read();  // the first frame
        if (image.isNull()) return std::nullopt;

        QByteArray png;
        QBuffer out(&png);
        if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
        QImageWriter writer(&out, "png");
        if (!writer.write(image) || png.isEmpty()) return std::nullopt;
        return png;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace orlun
