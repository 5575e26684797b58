/*
 * Decodes picture bytes, shrinks them if needed, flattens them and encodes the result through
 * libjpeg. The asynchronous entry point only moves its input into a worker and runs the
 * synchronous one there, which holds the whole sequence. Scaling comes before flattening, so the
 * per-pixel blend runs on the reduced picture, and the encoder receives packed RGB rows. Input
 * that cannot be decoded raises FormatException, while an encoder failure travels back as false
 * and becomes a std::runtime_error.
 */
#include "tags/art_reencode.h"

#include "core/async.h"
#include "core/errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace orlun {

namespace {

constexpr int kQuality = 90;

// mgr has to stay the first member: libjpeg keeps only a pointer to it, and onJpegError casts that
// pointer back to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default ends the process. The jump lands in
// the setjmp branch of encodeRgbJpeg instead.
void onJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints libjpeg's messages to stderr.
void silentJpegMessage(j_common_ptr) {}

// Encodes 8-bit RGB rows; answers false on a libjpeg failure. Only plain C objects live in
// this frame, so the error jump skips no destructor.
bool encodeRgbJpeg(const QImage& rgb, unsigned char** out, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JpegError err;
    // The zeroed struct lets jpeg_destroy_compress run even when the failure comes from
    // jpeg_create_compress itself, before anything was allocated.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.output_message = silentJpegMessage;
    // Must be set before the first libjpeg call that can fail, since onJpegError jumps to whatever
    // this recorded.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Derives its defaults from in_color_space, so it has to follow the input fields and precede
    // the overrides below.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to 8-bit entries, which baseline decoders require.
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    // The defaults would store the colour components at half resolution; factors of 1 keep a
    // sample for every pixel.
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.write_Adobe_marker = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes: 5 pixels
        // take 15 bytes but occupy 16. The cast only satisfies libjpeg's non-const parameter type;
        // it reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

[[noreturn]] void unreadable() { throw FormatException(QStringLiteral("画像を読めません")); }

// The picture over an opaque white background, as 8-bit RGB.
QImage flattenOnWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
    const QImage premul = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(premul.size(), QImage::Format_RGB888);
    for (int y = 0; y < premul.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(premul.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < premul.width(); ++x) {
            const QRgb p = src[x];
            // Premultiplied channels do not exceed alpha, so the sums stay within 255. With alpha
            // 128 and a stored red of 100, white is 127 and the result 227; with alpha 0 all three
            // channels become 255.
            const int white = 255 - qAlpha(p);  // premultiplied: colour + (1 - alpha) × white
            dst[3 * x] = uchar(qRed(p) + white);
            dst[3 * x + 1] = uchar(qGreen(p) + white);
            dst[3 * x + 2] = uchar(qBlue(p) + white);
        }
    }
    return out;
}

}  // namespace

QCoro::Task<QByteArray> reencodeArtwork(QByteArray bytes) {
    // The closure owns the bytes, so the caller's array may go away while the worker runs.
    return runInWorker([bytes = std::move(bytes)] { return reencodeArtworkSync(bytes); });
}

QByteArray reencodeArtworkSync(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) unreadable();
    QImageReader reader(&buffer);
    // Set before the read, so the width and height measured below are those of the upright
    // picture.
    reader.setAutoTransform(true);  // EXIF orientation onto the pixels
    QImage image = reader.read();
    if (image.isNull()) unreadable();

    const int w = image.width();
    const int h = image.height();
    // Smaller pictures keep their size; nothing is scaled up.
    if (std::max(w, h) > kCoverMaxSide) {
        // Smooth scaling works on premultiplied pixels; converting in place spares the
        // full-size copy it would make of an 8-bit picture with alpha.
        if (image.format() == QImage::Format_ARGB32) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        }
        int nw, nh;
        if (w < h) {
            nh = kCoverMaxSide;
            // The lower bound matters for extreme shapes: 1 × 6000 gives 0.25, which rounds to 0,
            // and a zero width would produce a null image.
            nw = std::max(1, int(std::lround(double(w) * kCoverMaxSide / h)));
        } else {
            // Squares come here too. A 3000 × 2000 picture becomes 1500 wide and 2000 × 1500 /
            // 3000 = 1000 high.
            nw = kCoverMaxSide;
            nh = std::max(1, int(std::lround(double(h) * kCoverMaxSide / w)));
        }
        // The ratio is already in nw and nh, so Qt must take them exactly instead of fitting the
        // picture again.
        image = image.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    const QImage rgb = flattenOnWhite(image);
    // A null pointer with size 0 tells jpeg_mem_dest to allocate the output buffer itself.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = encodeRgbJpeg(rgb, &out, &size);
    QByteArray jpeg;
    if (ok && out) jpeg = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    if (!ok || jpeg.isEmpty()) throw std::runtime_error("JPEG encoding failed");
    return jpeg;
}

}  // namespace orlun
