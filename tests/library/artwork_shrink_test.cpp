/*
 * Feeds generated pictures of known dimensions to shrinkArtwork and checks its three outcomes: a
 * PNG scaled to fit a square of the given size, the input bytes as they are when the picture
 * already fits, or no value when the bytes cannot be decoded.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "library/artwork_shrink.h"

using namespace orlun;

namespace {

QByteArray encoded(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

TEST(ArtworkShrink, LargerPicturesBecomeScaledPngsSmallerOnesPassUnchanged) {
    struct Case {
        int w, h;
        const char* format;
        int size;
        QSize expected;  // invalid: the bytes come back unchanged
    };
    // The longer side becomes the size and the other follows in proportion: 301x300 at 300 gives
    // 300 * 300 / 301 = 299.003, so 299. For 1000x1 the short side would be 0.3, which must still
    // come out as 1.
    const Case cases[] = {
        {1000, 500, "PNG", 300, QSize(300, 150)},
        {500, 1000, "PNG", 300, QSize(150, 300)},
        {800, 600, "JPEG", 400, QSize(400, 300)},
        {301, 300, "PNG", 300, QSize(300, 299)},
        {1000, 1, "PNG", 300, QSize(300, 1)},
        {200, 200, "PNG", 300, QSize()},
        {300, 300, "JPEG", 300, QSize()},
    };
    for (const auto& c : cases) {
        const QByteArray in = encoded(c.w, c.h, c.format);
        ASSERT_FALSE(in.isEmpty()) << c.format;
        const auto out = shrinkArtwork(in, c.size);
        ASSERT_TRUE(out.has_value()) << c.w << "x" << c.h;
        if (!c.expected.isValid()) {
            EXPECT_EQ(*out, in) << c.w << "x" << c.h;
            continue;
        }
        EXPECT_TRUE(out->startsWith("\x89PNG")) << c.w << "x" << c.h;
        EXPECT_EQ(QImage::fromData(*out).size(), c.expected) << c.w << "x" << c.h;
    }
}

TEST(ArtworkShrink, UndecodablePicturesGiveNothing) {
    const QByteArray png = encoded(400, 400, "PNG");
    // The 20-byte piece still begins with the PNG signature, so recognising the format is not
    // enough to get a result.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture"), png.left(20)}) {
        EXPECT_FALSE(shrinkArtwork(bad, 100).has_value()) << bad.size();
    }
}

}  // namespace
