// Cover re-encoding: size limit, orientation, transparency on white, and the exact JPEG
// form (baseline, JFIF, no EXIF/ICC, no chroma subsampling, quality 90).

#include "core/errors.h"
#include "tags/art_reencode.h"
#include "support/wait_for.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace orlun {
namespace {

QByteArray encoded(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format));
    return out;
}

QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

// The JPEG's segments up to the start of the scan: marker → payload.
std::vector<std::pair<int, QByteArray>> segments(const QByteArray& jpeg) {
    std::vector<std::pair<int, QByteArray>> out;
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8) return out;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int marker = uchar(jpeg[at + 1]);
        const int len = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        out.emplace_back(marker, jpeg.mid(at + 4, len - 2));
        if (marker == 0xDA) break;
        at += 2 + len;
    }
    return out;
}

bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(CoverReencode, LongerSideIsLimitedTo1500) {
    struct Case {
        int w, h, ow, oh;
    };
    const Case cases[] = {
        {2000, 1500, 1500, 1125}, {800, 2400, 500, 1500}, {1200, 800, 1200, 800},
        {1501, 1501, 1500, 1500}, {3000, 1, 1500, 1},
        {7, 5, 7, 5},
    };
    for (const Case& c : cases) {
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(qRgb(40, 90, 160));
        const QImage out = decoded(reencodeArtworkSync(encoded(img, "JPEG")));
        EXPECT_EQ(out.size(), QSize(c.ow, c.oh)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(out.pixel(out.width() / 2, out.height() / 2), qRgb(40, 90, 160)));
    }
}

TEST(CoverReencode, TransparencyBecomesWhite) {
    QImage img(32, 16, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 24; ++x) img.setPixel(x, y, qRgba(0, 0, 255, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 32; ++x) img.setPixel(x, y, qRgba(0, 0, 0, 128));
    const QImage out = decoded(reencodeArtworkSync(encoded(img, "PNG")));
    ASSERT_EQ(out.size(), QSize(32, 16));
    EXPECT_TRUE(near(out.pixel(4, 8), qRgb(255, 255, 255))) << std::hex << out.pixel(4, 8);
    EXPECT_TRUE(near(out.pixel(19, 8), qRgb(0, 0, 255))) << std::hex << out.pixel(19, 8);
    EXPECT_TRUE(near(out.pixel(28, 8), qRgb(127, 127, 127))) << std::hex << out.pixel(28, 8);
}

// A JPEG with an EXIF block whose orientation asks for a rotation by 90 degrees clockwise.
QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);      // Orientation, SHORT, count 1
    tiff += QByteArray("\0", 1) + char(orientation) + QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                      // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int len = int(payload.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

TEST(CoverReencode, ExifOrientationIsAppliedAndDropped) {
    QImage img(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const QByteArray input = withOrientation(encoded(img, "JPEG"), 6);
    ASSERT_EQ(decoded(input).size(), QSize(40, 20));  // as stored

    const QByteArray jpeg = reencodeArtworkSync(input);
    const QImage out = decoded(jpeg);
    ASSERT_EQ(out.size(), QSize(20, 40));
    // The stored left half (red) is the top once turned upright.
    EXPECT_TRUE(near(out.pixel(10, 5), qRgb(255, 0, 0), 20)) << std::hex << out.pixel(10, 5);
    EXPECT_TRUE(near(out.pixel(10, 35), qRgb(0, 0, 255), 20)) << std::hex << out.pixel(10, 35);
    for (const auto& [marker, payload] : segments(jpeg)) EXPECT_NE(marker, 0xE1);
}

TEST(CoverReencode, BaselineJfifWithoutSubsamplingOrMetadata) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 60));
    const QByteArray jpeg = reencodeArtworkSync(withOrientation(encoded(img, "JPEG"), 1));
    const auto segs = segments(jpeg);
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.front().first, 0xE0);
    EXPECT_TRUE(segs.front().second.startsWith(QByteArray("JFIF\0", 5)));
    bool sof0 = false;
    for (const auto& [marker, payload] : segs) {
        // No EXIF (E1), ICC (E2), Adobe (EE), comments, or progressive/extended frames.
        EXPECT_TRUE(marker == 0xE0 || marker == 0xDB || marker == 0xC4 || marker == 0xC0 ||
                    marker == 0xDA)
            << std::hex << marker;
        if (marker == 0xC0) {
            sof0 = true;
            ASSERT_GE(payload.size(), 15);
            EXPECT_EQ(uchar(payload[0]), 8);  // precision
            EXPECT_EQ(uchar(payload[5]), 3);  // components
            for (int c = 0; c < 3; ++c) EXPECT_EQ(uchar(payload[6 + 3 * c + 1]), 0x11) << c;
        }
        if (marker == 0xDB && (uchar(payload[0]) & 0x0F) == 0) {
            // Quality 90 scales the standard luminance table's first entries 16, 11, 12 to 3, 2, 2.
            EXPECT_EQ(uchar(payload[1]), 3);
            EXPECT_EQ(uchar(payload[2]), 2);
            EXPECT_EQ(uchar(payload[3]), 2);
        }
    }
    EXPECT_TRUE(sof0);
}

TEST(CoverReencode, UnreadableBytesAreAFormatError) {
    for (const QByteArray& bytes :
         {QByteArray("just some text, not a picture"), QByteArray(), QByteArray("\xff\xd8\xff", 3)}) {
        try {
            reencodeArtworkSync(bytes);
            ADD_FAILURE();
        } catch (const FormatException& e) {
            EXPECT_EQ(e.message(), QStringLiteral(u"画像を読めません"));
        }
    }
    // The worker's failure fails the returned operation.
    EXPECT_THROW(test::waitFor(reencodeArtwork(QByteArray("text"))), FormatException);
    QImage img(3, 3, QImage::Format_RGB32);
    img.fill(Qt::green);
    EXPECT_EQ(decoded(test::waitFor(reencodeArtwork(encoded(img, "PNG")))).size(), QSize(3, 3));
}

}  // namespace
}  // namespace orlun
