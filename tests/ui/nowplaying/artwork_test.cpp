/*
 * Follows a cover from the media library to the screen: the loader that asks for it, the widget
 * built on it, and the painting of the square cover and the small disc. The fixture answers
 * requests late on a virtual clock and logs each as id@size, so a test can look at what shows
 * before and after arrive() and prove from the log what was cached. Loaders on one library share
 * its cached answers, which is why a second loader may show a cover without a request. The
 * painting tests need no library; they probe pixels or read recorded paint calls.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <stdexcept>

#include "core/clock.h"
#include "library/media_library.h"
#include "support/offscreen_render.h"
#include "support/recording_paint_device.h"
#include "ui/nowplaying/artwork.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/mini_disc.h"

namespace orlun {
namespace {

// One flat colour in a lossless format, so a decoded pixel can be compared exactly and it doesn't
// matter which one is read.
QByteArray png(QColor color) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QColor shown(const ArtworkLoader& loader) { return loader.image().pixelColor(4, 4); }

// A media library whose pictures arrive 100 ms (virtual) after they are asked for.
class ArtworkFixture : public ::testing::Test {
protected:
    ArtworkFixture() {
        library.setArtworkSource(
            [this](qint64 id, int size) -> QCoro::Task<std::optional<QByteArray>> {
                // Logged before the wait, so the log shows a request as soon as it is made. The
                // failure check and the picture lookup come after the wait, so a test can still
                // change the outcome while a request is pending.
                requests.append(QStringLiteral("%1@%2").arg(id).arg(size));
                co_await sleepFor(clock, 100);
                if (failing.contains(id)) throw std::runtime_error("unreadable");
                // An id with no entry gives an empty optional, the same answer as the explicit one
                // stored for 4: no picture, which is not a failure.
                co_return pictures.value(id);
            });
    }
    void arrive() {
        clock.advance(100);
        // The clock only makes the answers due; the event rounds let the waiting loaders take them
        // in.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    ManualClock clock;
    MediaLibrary library;
    QHash<qint64, std::optional<QByteArray>> pictures{
        {1, png(Qt::red)}, {2, png(Qt::blue)}, {3, png(Qt::green)}, {4, std::nullopt}};
    QSet<qint64> failing;
    QStringList requests;
};

TEST_F(ArtworkFixture, SwapKeepsTheOldCoverUntilTheNewOneArrives) {
    ArtworkLoader loader(&library);
    loader.setTrack(1, 300);
    EXPECT_TRUE(loader.isPlaceholder());  // from a fresh start, the placeholder
    arrive();
    EXPECT_EQ(shown(loader), QColor(Qt::red));

    loader.setTrack(2, 300);
    EXPECT_EQ(shown(loader), QColor(Qt::red));
    arrive();
    EXPECT_EQ(shown(loader), QColor(Qt::blue));

    // A failed request keeps the cover, and is not asked again for the same key.
    failing.insert(3);
    loader.setTrack(3, 300);
    arrive();
    EXPECT_EQ(shown(loader), QColor(Qt::blue));
    // A failure still counts as loaded, because the old cover stands in for the missing one.
    EXPECT_TRUE(loader.loaded());
    // Bytes that do not decode keep it too.
    pictures[5] = QByteArray("not a picture");
    loader.setTrack(5, 300);
    arrive();
    EXPECT_EQ(shown(loader), QColor(Qt::blue));

    // An answer for a key that is no longer current is ignored.
    loader.setTrack(1, 600);
    loader.setTrack(2, 300);  // cached: shown at once
    EXPECT_EQ(shown(loader), QColor(Qt::blue));
    arrive();
    EXPECT_EQ(shown(loader), QColor(Qt::blue));
    // The size is part of the key, so 1@600 is asked although 1@300 is cached, while going back to
    // 2@300 adds no entry.
    EXPECT_EQ(requests, (QStringList{"1@300", "2@300", "3@300", "5@300", "1@600"}));
}

TEST_F(ArtworkFixture, PlaceholderCasesAskNothingTwice) {
    ArtworkLoader none(&library);
    // No track means there is nothing to wait for: loaded at once, with the placeholder.
    none.setTrack(std::nullopt, 300);
    EXPECT_TRUE(none.loaded());
    EXPECT_TRUE(none.isPlaceholder());
    EXPECT_FALSE(ArtworkLoader::placeholder().isNull());

    ArtworkLoader a(&library);
    a.setTrack(1, 300);
    arrive();
    a.setTrack(4, 300);  // known to have no picture once answered
    arrive();
    // An answer of no picture replaces the red cover with the placeholder, unlike a failed
    // request, which keeps the old cover.
    EXPECT_TRUE(a.isPlaceholder());
    ArtworkLoader b(&library);
    b.setTrack(4, 300);
    // A new loader knows this without arrive(), so the answer of no picture is cached as well.
    EXPECT_TRUE(b.loaded());
    EXPECT_TRUE(b.isPlaceholder());
    b.setTrack(4, 300);
    // A cached cover shows at its first build without a request.
    ArtworkLoader c(&library);
    c.setTrack(1, 300);
    EXPECT_EQ(shown(c), QColor(Qt::red));
    EXPECT_EQ(requests, (QStringList{"1@300", "4@300"}));

    // A new decode size asks at that size.
    c.setTrack(1, 96);
    arrive();
    EXPECT_EQ(requests.last(), "1@96");
}

TEST_F(ArtworkFixture, ForgottenPicturesAreAskedAgain) {
    ArtworkLoader one(&library), two(&library);
    one.setTrack(1, 300);
    two.setTrack(2, 300);
    arrive();
    // Emptied so that the log holds just what forgetting sets off.
    requests.clear();
    pictures[1] = png(Qt::yellow);
    library.forgetArtwork(1);
    EXPECT_EQ(requests, QStringList{"1@300"});  // only the loader whose entry went
    // The old cover stays up while the new bytes are on their way, so the view doesn't flash the
    // placeholder.
    EXPECT_EQ(shown(one), QColor(Qt::red));
    arrive();
    EXPECT_EQ(shown(one), QColor(Qt::yellow));
    EXPECT_EQ(shown(two), QColor(Qt::blue));
}

TEST(ArtworkViews, DecodeSizes) {
    // Size times pixel ratio, held between 96 and 1024: 28 x 2 = 56 is raised to 96, 600 x 2 =
    // 1200 is cut to 1024, and 100.4 x 1.5 = 150.6 becomes the whole number 151.
    EXPECT_EQ(Artwork::decodeSizeFor(28, 2), 96);
    EXPECT_EQ(Artwork::decodeSizeFor(300, 2), 600);
    EXPECT_EQ(Artwork::decodeSizeFor(600, 2), 1024);
    EXPECT_EQ(Artwork::decodeSizeFor(100.4, 1.5), 151);
}

TEST(ArtworkViews, CoverSquareWithCornersShadowAndSheen) {
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const ArtworkPainter plain{red, 20, {}, false};
    const ArtworkPainter glassy{red, 20, {BoxShadow{Qt::black, QPointF(0, 6), 12, 0}}, true};
    for (double dpr : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = test::renderAt(dpr, QSizeF(140, 140), [&](QPainter& p) {
            p.translate(20, 20);
            plain.paint(p, QSizeF(100, 100));
        });
        EXPECT_EQ(test::probe(img, {70, 70}), QColor(Qt::red));
        // The cover starts at 20, so this point is 1 px inside its square corner. It is about 26.9
        // from the centre of the corner arc at (40, 40), beyond the radius of 20.
        EXPECT_EQ(test::probe(img, {21, 21}).alpha(), 0);  // outside the rounded corner
        EXPECT_EQ(test::probe(img, {70, 125}).alpha(), 0);  // no shadow

        const QImage g = test::renderAt(dpr, QSizeF(140, 140), [&](QPainter& p) {
            p.translate(20, 20);
            glassy.paint(p, QSizeF(100, 100));
        });
        const QColor topLeft = test::probe(g, {35, 35});
        const QColor bottomRight = test::probe(g, {105, 105});
        // Pure red has no green, so any green here comes from the light. The matching point near
        // the opposite corner stays pure red, so the light has faded out by then.
        EXPECT_GT(topLeft.green(), 60);  // the glass light over the red
        EXPECT_EQ(bottomRight, QColor(Qt::red));
        // The cover ends at y = 120, and the shadow is moved down by 6 before it is blurred, so 4
        // px below the edge is still well inside it.
        EXPECT_GT(test::probe(g, {70, 124}).alpha(), 20);  // the shadow below
    }
}

TEST(ArtworkViews, MiniDiscGeometry) {
    test::RecordingPaintDevice dev(QSize(52, 52));
    QPainter p(&dev);
    QImage cover(10, 10, QImage::Format_ARGB32);
    cover.fill(Qt::red);
    MiniDisc::paintDisc(p, 52, cover);
    p.end();
    const auto images = dev.engine().of(test::PaintOp::imageOp);
    ASSERT_EQ(images.size(), 1);
    // The cover is 0.84 of the disc, 52 x 0.84 = 43.68, centred with (52 - 43.68) / 2 = 4.16 on
    // each side. The centre dot, painted last, is 0.08 of it, which is also 4.16.
    EXPECT_NEAR(images[0].rect.width(), 43.68, 1e-9);
    EXPECT_NEAR(images[0].rect.left(), 4.16, 1e-9);
    EXPECT_TRUE(images[0].clipped);
    const auto ellipses = dev.engine().of(test::PaintOp::ellipseOp);
    ASSERT_EQ(ellipses.size(), 2);
    EXPECT_NEAR(ellipses[1].rect.width(), 4.16, 1e-9);
    EXPECT_EQ(ellipses[1].brush.color(), QColor::fromRgba(0xFFD9DEE4));
}

TEST_F(ArtworkFixture, ArtworkWidgetAsksAtItsDecodeSize) {
    Track t;
    t.id = 2;
    Artwork art(&library, ArtworkSpec{t, 100, 8, 160, {}, true});
    // The decode size in the spec wins over one worked out from the shown size of 100.
    EXPECT_EQ(requests, QStringList{"2@160"});
    arrive();
    EXPECT_EQ(art.painter().image.pixelColor(4, 4), QColor(Qt::blue));
    Artwork sized(&library, ArtworkSpec{t, 300, 8, std::nullopt, {}, false});
    // Worked out from the widget's own pixel ratio, since that depends on the screen the test runs
    // on.
    EXPECT_EQ(requests.last(), QStringLiteral("2@%1").arg(Artwork::decodeSizeFor(
                                   300, sized.devicePixelRatioF())));
    // Lets the second request finish while its widget still exists.
    arrive();
}

}  // namespace
}  // namespace orlun
