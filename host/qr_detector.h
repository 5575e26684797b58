#pragma once
// One QR detection pass over a camera frame: the frame's luminance (the Y plane of YUV
// frames, read in place; RGB frames weighted per pixel) searched for QR codes only.
// Thread: any; no shared state.

#include <QString>
#include <QStringList>
#include <QVideoFrame>
#include <cstdint>

namespace orlun {

class QrDetector {
public:
    // The text payloads of the QR codes in the frame, in the order the reader reports them;
    // codes without a text payload are skipped.
    static QStringList detect(const QVideoFrame& frame);
    // The same over an 8-bit luminance image.
    static QStringList detectLuminance(const uint8_t* data, int width, int height,
                                       int rowStride);
};

}  // namespace orlun
