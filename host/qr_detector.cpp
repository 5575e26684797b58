/*
 * Turns a camera frame into the texts of the QR codes in it. A frame whose format has a known
 * layout is mapped and read in place; other formats, and frames that cannot be mapped, go through
 * a grayscale QImage. Both ways end in the same reader call, and unusable input gives an empty
 * list instead of an error.
 */
#include "qr_detector.h"

#include <QImage>
#include <QVideoFrameFormat>

// Makes Result::text() return UTF-8 in a std::string; it has to stand before the ZXing include.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace orlun {

namespace {
ZXing::DecodeHints qrHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

QStringList read(const ZXing::ImageView& view) {
    // Built once on first use and then only read, so threads can share it.
    static const ZXing::DecodeHints hints = qrHints();
    QStringList codes;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        const std::string text = r.text();
        if (text.empty()) continue;
        codes.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return codes;
}

struct Layout {
    ZXing::ImageFormat format = ZXing::ImageFormat::None;
    int plane = 0;
    int offset = 0;     // bytes to the first luminance sample
    int pixStride = 0;  // 0: the format's own
};

// How a mapped frame's pixels read as luminance; None: convert through QImage.
Layout layoutOf(QVideoFrameFormat::PixelFormat f) {
    using P = QVideoFrameFormat;
    using Z = ZXing::ImageFormat;
    switch (f) {
    case P::Format_YUV420P:
    case P::Format_YUV422P:
    case P::Format_YV12:
    case P::Format_NV12:
    case P::Format_NV21:
    case P::Format_IMC1:
    case P::Format_IMC2:
    case P::Format_IMC3:
    case P::Format_IMC4:
    case P::Format_Y8:
        return {Z::Lum, 0, 0, 1};
    case P::Format_YUYV:
        return {Z::Lum, 0, 0, 2};
    case P::Format_UYVY:
        // The bytes run U Y V Y, so the first luminance sample is at byte 1 and the next at byte
        // 3.
        return {Z::Lum, 0, 1, 2};
    case P::Format_BGRA8888:
    case P::Format_BGRA8888_Premultiplied:
    case P::Format_BGRX8888:
        return {Z::BGRX, 0, 0, 0};
    case P::Format_RGBA8888:
    case P::Format_RGBX8888:
        return {Z::RGBX, 0, 0, 0};
    case P::Format_ARGB8888:
    case P::Format_ARGB8888_Premultiplied:
    case P::Format_XRGB8888:
        return {Z::XRGB, 0, 0, 0};
    case P::Format_ABGR8888:
    case P::Format_XBGR8888:
        return {Z::XBGR, 0, 0, 0};
    default:
        return {};
    }
}
}  // namespace

QStringList QrDetector::detectLuminance(const uint8_t* data, int width, int height,
                                        int rowStride) {
    // Rows may be padded, but a stride shorter than a row is refused.
    if (!data || width <= 0 || height <= 0 || rowStride < width) return {};
    return read(ZXing::ImageView(data, width, height, ZXing::ImageFormat::Lum, rowStride));
}

QStringList QrDetector::detect(const QVideoFrame& input) {
    if (!input.isValid()) return {};
    QVideoFrame frame = input;  // shares the buffer; mapping is per copy
    const int width = frame.width();
    const int height = frame.height();
    if (width <= 0 || height <= 0) return {};

    const Layout layout = layoutOf(frame.pixelFormat());
    if (layout.format != ZXing::ImageFormat::None && frame.map(QVideoFrame::ReadOnly)) {
        QStringList codes;
        const int stride = frame.bytesPerLine(layout.plane);
        const uchar* bits = frame.bits(layout.plane);
        const int pix = layout.pixStride ? layout.pixStride : ZXing::PixStride(layout.format);
        // Bytes up to the end of the last sample, since the last row needs no padding. NV12 at
        // 640x480 with stride 640: 640*479 + 639 + 0 + 1 = 307200. UYVY with stride 1280: 1280*479
        // + 2*639 + 1 + 1 = 614400.
        const qint64 need = qint64(stride) * (height - 1) + qint64(pix) * (width - 1) +
                            layout.offset + ZXing::PixStride(layout.format);
        if (bits && stride > 0 && need <= frame.mappedBytes(layout.plane)) {
            codes = read(ZXing::ImageView(bits + layout.offset, width, height, layout.format,
                                          stride, layout.pixStride));
        }
        // The codes hold their own copies of the text, so the mapping can end here.
        frame.unmap();
        return codes;
    }
    // Formats without a plain luminance layout (compressed or 16-bit): through QImage.
    const QImage gray = frame.toImage().convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull()) return {};
    return detectLuminance(gray.constBits(), gray.width(), gray.height(),
                           int(gray.bytesPerLine()));
}

}  // namespace orlun
