// One QR detection pass of the camera on a 640 x 480 frame (map the frame, read its
// luminance in place, ZXing restricted to QR) against a raw ZXing call on the same
// luminance image. Goal: at most 1.5x, and under 10 ms a pass.
#include <QImage>
#include <cstdio>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "bench_harness.h"
#include "qr_detector.h"
#include "support/qr_frames.h"

using namespace orlun;

int main() {
    const QString invite = QStringLiteral("orlun://pair?v=1&id=4b1c2d3e-5f60-4718-9a2b-3c4d5e6f7081"
                                          "&host=192.168.1.20&port=47123&t=Q2hhbGxlbmdlVG9rZW4");
    const QImage picture = test::qrImage(invite, QSize(640, 480), 5);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);

    struct Case {
        const char* name;
        QVideoFrameFormat::PixelFormat format;
    } cases[] = {
        {"qr_detection_nv12_640x480", QVideoFrameFormat::Format_NV12},
        {"qr_detection_bgra_640x480", QVideoFrameFormat::Format_BGRA8888},
    };
    for (const Case& c : cases) {
        const QVideoFrame frame = test::frameOf(picture, c.format);
        if (QrDetector::detect(frame) != QStringList{invite}) {
            std::printf("%s: the code was not read\n", c.name);
            return 1;
        }
        size_t found = 0;
        const auto result = bench::compare(
            [&] { found += size_t(QrDetector::detect(frame).size()); },
            [&] {
                const ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(),
                                            ZXing::ImageFormat::Lum,
                                            int(picture.bytesPerLine()));
                found += ZXing::ReadBarcodes(view, hints).size();
            },
            21);
        bench::report(c.name, result, 1.5);
        if (found == 0) return 1;
    }
    return 0;
}
