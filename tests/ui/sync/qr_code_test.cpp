// The invite's QR code: painted squares decode with ZXing to the exact invite, the version
// grows with the text, and the small code box counts down and renews its invite on the
// manual clock.

#include <QImage>
#include <QLabel>
#include <QPainter>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "widgets/qr_box.h"
#include "widgets/qr_code_view.h"
#include "widgets/qr_painter.h"
#include "sync/base/sync_base.h"
#include "sync_ui_fixture.h"

namespace orlun {
namespace {

std::optional<QString> decode(const QImage& picture) {
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const std::string text = result.text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The square as the screen shows it, on a white page, at `scale` device pixels per pixel.
QImage rendered(QWidget& square, double scale) {
    QImage image((QSizeF(square.size()) * scale).toSize() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    square.render(&p, QPoint(int(20 / scale), int(20 / scale)), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

QString inviteLike(int addresses) {
    QStringList hosts;
    for (int i = 0; i < addresses; ++i) hosts.append(QStringLiteral("192.168.%1.%2").arg(10 + i).arg(100 + i));
    return QStringLiteral("orlun://pair?v=2&id=8f3a2c1e9b7d4f60a1c2e3d4f5061728&fp=Q2b8k1Jv0sX9yZt4uW6pL3mN7rE5hG2d"
                          "&c=Zx81-Kq20&p=53530&a=") +
           hosts.join(QLatin1Char(','));
}

TEST(QrCode, PaintedSquaresDecodeToTheExactInvite) {
    for (const int addresses : {1, 3, 6}) {
        const QString text = inviteLike(addresses);
        for (const auto& [side, margin] : {std::pair{156, 9}, std::pair{140, 10}}) {
            QrCodeView square(side, margin, ds(12), std::nullopt);
            square.showInvite(text);
            for (const double scale : {1.0, 2.0}) {
                EXPECT_EQ(decode(rendered(square, scale)), text)
                    << addresses << " addresses, side " << side << ", scale " << scale;
            }
        }
    }
}

TEST(QrCode, VersionFollowsTheLengthAtLevelM) {
    const QrPainter short1(inviteLike(1));
    const QrPainter long6(inviteLike(6));
    EXPECT_GT(long6.version(), short1.version());
    EXPECT_EQ(short1.modules(), 4 * short1.version() + 17);
    // 8-bit mode at level M: version 1 holds 14 bytes, version 2 from 15 up to 26.
    EXPECT_EQ(QrPainter(QString(14, QLatin1Char('a'))).version(), 1);
    EXPECT_EQ(QrPainter(QString(15, QLatin1Char('a'))).version(), 2);
    EXPECT_EQ(QrPainter(QString()).modules(), 0);
    EXPECT_EQ(QrPainter(QString(5000, QLatin1Char('a'))).modules(), 0);  // too long: nothing drawn
    EXPECT_FALSE(short1.shouldRepaint(QrPainter(inviteLike(1))));
    EXPECT_TRUE(short1.shouldRepaint(long6));
}

TEST(QrCode, ModulesFillTheInnerWidth) {
    const QrPainter painter(inviteLike(2));
    const int n = painter.modules();
    QImage image(QSize(138, 138), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, image.size());
    p.end();
    const double m = 138.0 / n;
    // The finder pattern's dark corner and the last dark module reach the far edge.
    EXPECT_EQ(image.pixelColor(1, 1), QrPainter::darkColor());
    EXPECT_EQ(image.pixelColor(int(m * 7) - 1, 1), QrPainter::darkColor());
    EXPECT_EQ(image.pixelColor(int(m * 7.5), int(m * 1.5)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(137, 1), QrPainter::darkColor());
}

class QrBoxTest : public test::SyncUiFixture {};

TEST_F(QrBoxTest, StartingThenCountingDownAndRenewing) {
    // Not started yet.
    test::Desk cold(clock);
    {
        QrBox box(140, window.get(), cold.base.get());
        EXPECT_EQ(box.code()->message(), QStringLiteral("Starting…"));
        EXPECT_EQ(box.timeText(), QString());
    }
    SyncBase& base = *desk().base;
    QrBox box(140, window.get(), &base);
    show();
    ASSERT_TRUE(base.stack().listening);
    EXPECT_FALSE(base.pairing().invite());
    clock.advance(1000);  // the first tick makes an invite
    ASSERT_TRUE(base.pairing().invite());
    ASSERT_TRUE(box.code()->painter());
    EXPECT_EQ(box.code()->painter()->text(), *base.pairing().invite());
    EXPECT_EQ(box.timeText(), QStringLiteral("10:00 left"));
    clock.advance(1000);
    EXPECT_EQ(box.timeText(), QStringLiteral("9:59 left"));
    clock.advance(54'000);
    EXPECT_EQ(box.timeText(), QStringLiteral("9:05 left"));
    setEnglish(false);
    box.refresh();
    EXPECT_EQ(box.timeText(), QStringLiteral("残り 9:05"));
    setEnglish(true);

    // When it runs out a new one comes within a second.
    const QString first = *base.pairing().invite();
    clock.advance(544'000);
    EXPECT_EQ(box.timeText(), QStringLiteral("0:01 left"));
    clock.advance(1000);
    ASSERT_TRUE(base.pairing().invite());
    EXPECT_NE(*base.pairing().invite(), first);
    EXPECT_EQ(box.code()->painter()->text(), *base.pairing().invite());
    EXPECT_EQ(box.timeText(), QStringLiteral("10:00 left"));

    // Paused: no code, no new invite.
    base.setPaused(true);
    clock.advance(3000);
    EXPECT_FALSE(base.pairing().invite());
    EXPECT_EQ(box.code()->message(), QStringLiteral("Not listening"));
    EXPECT_EQ(box.timeText(), QString());
}

}  // namespace
}  // namespace orlun
