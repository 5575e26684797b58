#pragma once
// Test-only: camera frames that show a QR code, drawn by libqrencode, in any of the
// pixel layouts a camera delivers.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>
#include <qrencode.h>

namespace orlun::test {

// A white frame of `size` with the code of `text` in its middle, `module` pixels a module.
inline QImage qrImage(const QString& text, QSize size = QSize(640, 480), int module = 6) {
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(255);
    if (text.isEmpty()) return image;
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return image;
    const int side = code->width * module;
    const int x0 = (size.width() - side) / 2;
    const int y0 = (size.height() - side) / 2;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < module; ++dy) {
                uchar* row = image.scanLine(y0 + y * module + dy);
                std::memset(row + x0 + x * module, 0, size_t(module));
            }
        }
    }
    QRcode_free(code);
    return image;
}

// The picture as a camera frame in `format` (grey: every colour channel the same).
inline QVideoFrame frameOf(const QImage& picture, QVideoFrameFormat::PixelFormat format) {
    using P = QVideoFrameFormat;
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width();
    const int h = gray.height();
    QVideoFrame frame(QVideoFrameFormat(gray.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    for (int p = 1; p < frame.planeCount(); ++p) {
        std::memset(frame.bits(p), 128, size_t(frame.mappedBytes(p)));
    }
    uchar* bits = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    for (int y = 0; y < h; ++y) {
        const uchar* src = gray.constScanLine(y);
        uchar* dst = bits + qsizetype(y) * stride;
        for (int x = 0; x < w; ++x) {
            const uchar v = src[x];
            switch (format) {
            case P::Format_YUYV:
                dst[2 * x] = v;
                dst[2 * x + 1] = 128;
                break;
            case P::Format_UYVY:
                dst[2 * x] = 128;
                dst[2 * x + 1] = v;
                break;
            case P::Format_BGRA8888:
            case P::Format_BGRX8888:
            case P::Format_RGBA8888:
            case P::Format_RGBX8888:
                dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
                dst[4 * x + 3] = 255;
                break;
            case P::Format_ARGB8888:
            case P::Format_XRGB8888:
            case P::Format_ABGR8888:
            case P::Format_XBGR8888:
                dst[4 * x] = 255;
                dst[4 * x + 1] = dst[4 * x + 2] = dst[4 * x + 3] = v;
                break;
            default:  // planar and semi-planar YUV: the Y plane
                dst[x] = v;
                break;
            }
        }
    }
    frame.unmap();
    return frame;
}

}  // namespace orlun::test
