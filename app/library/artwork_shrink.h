#pragma once
// Scales a cover picture down to a requested size. Thread: any (the artwork source calls it
// in a background worker).

#include <QByteArray>
#include <optional>

namespace orlun {

// When the picture is wider or taller than `size`, decodes it scaled so that its longer side
// becomes `size` (the other side keeps the aspect ratio) and answers PNG bytes; a picture
// that already fits comes back unchanged. Nothing when the picture cannot be decoded or
// encoded. Does not throw.
std::optional<QByteArray> shrinkArtwork(const QByteArray& bytes, int size) noexcept;

}  // namespace orlun
