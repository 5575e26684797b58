#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>
#include <ostream>

#include "support/offscreen_render.h"
#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/record_sprite.h"

namespace orlun {
namespace {

// A label of four coloured quarters: any turn of it shows.
QImage quarters() {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, 32, 32, QColor(230, 40, 40));
    p.fillRect(32, 0, 32, 32, QColor(40, 200, 60));
    p.fillRect(0, 32, 32, 32, QColor(40, 60, 220));
    p.fillRect(32, 32, 32, 32, QColor(240, 220, 30));
    return img;
}

// The whole record's picture turned about the box's centre: how the record looked before its
// vinyl was drawn unturned.
void paintTurnedWhole(QPainter& p, RecordSprite& sprite, const QRectF& box, const QImage& label, double angle,
                      double opacity) {
    const QPixmap& pm = sprite.pixmapFor(label, int(std::ceil(box.width() * deviceScale(p))));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);
    p.translate(box.center());
    p.rotate(angle * 180.0 / std::numbers::pi);
    p.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), pm, QRectF(pm.rect()));
    p.restore();
}

struct SpriteCase {
    double side;
    double dpr;
    double angle;
};

void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.side << " dpr " << c.dpr << " turn " << c.angle; }

class RecordSpriteTest : public testing::TestWithParam<SpriteCase> {};

// However far it has turned, the record drawn as unturned vinyl under a turned label looks like
// the whole picture turned: the label's quarters have turned with it (a label left unturned
// would differ by most of a channel) and the grooves differ only by the smoothing of a turn.
TEST_P(RecordSpriteTest, LooksLikeTheWholeRecordTurned) {
    const SpriteCase c = GetParam();
    const QImage label = quarters();
    const QRectF box(3, 5, c.side, c.side);
    const QSizeF canvas(c.side + 8, c.side + 10);
    for (const double opacity : {1.0, 0.6}) {
        RecordSprite drawn;
        RecordSprite whole;
        const QImage got = test::renderAt(c.dpr, canvas, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(0, 0), canvas), QColor(90, 90, 90));
            drawn.paint(p, box, label, c.angle, opacity);
        });
        const QImage want = test::renderAt(c.dpr, canvas, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(0, 0), canvas), QColor(90, 90, 90));
            paintTurnedWhole(p, whole, box, label, c.angle, opacity);
        });
        long total = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                total += test::colorDistance(got.pixelColor(x, y), want.pixelColor(x, y));
            }
        }
        const double mean = double(total) / (got.width() * got.height());
        const int most = test::largestDifference(got, want);
        if (opacity < 1) {
            EXPECT_EQ(most, 0) << "a fading record is drawn as before";
        } else {
            EXPECT_LE(most, 20) << "mean " << mean;
            EXPECT_LE(mean, 1.5) << "largest " << most;
        }
        // The quarter the turn brings under a point of the label shows there.
        const QPointF centre = box.center();
        const double r = box.width() * 0.1;
        const QPointF at(centre.x() + r * std::cos(c.angle + std::numbers::pi * 1.25),
                         centre.y() + r * std::sin(c.angle + std::numbers::pi * 1.25));
        EXPECT_LE(test::colorDistance(test::probe(got, at), test::probe(want, at)), 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordSpriteTest,
                         testing::Values(SpriteCase{300, 1, 0}, SpriteCase{300, 2, 0.3}, SpriteCase{173.5, 1, 1.7},
                                         SpriteCase{173.5, 2, 3.1}, SpriteCase{61, 2, 5.5}, SpriteCase{400, 2, 2.2}));

TEST(RecordSprite, DrawsItsPicturesAgainOnlyForANewLabelOrSize) {
    const QImage label = quarters();
    RecordSprite sprite;
    const auto paintAt = [&](double side, const QImage& picture, double angle) {
        test::renderAt(2, QSizeF(side, side), [&](QPainter& p) { sprite.paint(p, QRectF(0, 0, side, side), picture, angle); });
    };
    paintAt(200, label, 0.2);
    EXPECT_EQ(sprite.redraws(), 2);  // the vinyl and the label
    paintAt(200, label, 1.4);
    EXPECT_EQ(sprite.redraws(), 2);
    paintAt(200, quarters(), 1.4);
    EXPECT_EQ(sprite.redraws(), 3);  // a new picture: the label only
    paintAt(120, quarters(), 1.4);
    EXPECT_EQ(sprite.redraws(), 5);
}

}  // namespace
}  // namespace orlun
