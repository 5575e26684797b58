#pragma once
// Cover re-encoding: before a picture chosen by the user becomes a song's cover it is
// normalised into a plain baseline JPEG: orientation applied, at most 1500 pixels on the
// longer side, transparency flattened onto white, no metadata.

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace orlun {

// The longest side a re-encoded cover may have.
inline constexpr int kCoverMaxSide = 1500;

// reencodeArtworkSync in a new background worker. Main thread. Fails like it.
QCoro::Task<QByteArray> reencodeArtwork(QByteArray bytes);

// Decodes any picture the image decoder knows (EXIF orientation applied), scales it down
// to at most 1500 pixels on the longer side (a portrait to height 1500, anything else to
// width 1500, with averaging), composites it over white and encodes it as a baseline JPEG:
// three components without chroma subsampling, quality 90, a JFIF header and no EXIF or ICC
// segment. Throws FormatException("画像を読めません") when the bytes are not a picture.
// Thread: any (blocking; run it off the main thread).
QByteArray reencodeArtworkSync(const QByteArray& bytes);

}  // namespace orlun
