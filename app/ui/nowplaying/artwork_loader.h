#pragma once
// ArtworkLoader: the cover picture of one track at one decode size, fetched from the media
// library's artwork cache. A cached entry shows at once without a request; otherwise the
// picture shown before stays until the answer arrives (so switching songs never flashes
// blank). A track known to have no picture shows the placeholder; a request that failed (the
// library keeps no entry for it) or bytes that do not decode keep the picture shown before.
// When the library forgets a track's pictures, a loader whose entry is gone asks again.
// Thread: main thread. Nothing here throws.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace orlun {

class MediaLibrary;

class ArtworkLoader : public QObject {
    Q_OBJECT
public:
    using Key = std::pair<std::optional<qint64>, int>;

    // `library` may be null (previews outside the app): the placeholder shows.
    explicit ArtworkLoader(MediaLibrary* library, QObject* parent = nullptr);

    // New values from the creator; loads when the track id or the decode size changed.
    void setTrack(std::optional<qint64> trackId, int decodeSize);

    const Key& key() const noexcept { return _key; }
    bool loaded() const noexcept { return _loaded; }
    // The encoded picture shown now; none shows the placeholder.
    const std::optional<QByteArray>& bytes() const noexcept { return _bytes; }
    // The picture to draw: the decoded bytes, or the placeholder.
    const QImage& image() const noexcept { return _image.isNull() ? placeholder() : _image; }
    bool isPlaceholder() const noexcept { return _image.isNull(); }

    // The placeholder cover ("assets/images/default_art.png"), drawn in code once.
    static const QImage& placeholder();

Q_SIGNALS:
    // The shown picture changed.
    void changed();

private:
    void load();
    void onArtChanged();
    void show(std::optional<QByteArray> bytes);
    QCoro::Task<> fetch(Key key);

    QPointer<MediaLibrary> _library;
    Key _key{std::nullopt, 0};
    bool _loaded = false;
    bool _hasKey = false;
    std::optional<QByteArray> _bytes;
    QImage _image;
};

}  // namespace orlun
