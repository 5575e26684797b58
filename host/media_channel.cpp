/*
 * Answers the App's requests for lyrics and playlist files. Both kinds of file are read whole
 * through readBounded(), each with its own size limit, and returned as bytes, so no parsing
 * happens here. Lyrics are looked up beside the song by name, while a playlist comes from a picker
 * that the coroutine waits for.
 */
#include "media_channel.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "channel_args.h"
#include "core/contracts/media_channel.h"
#include "core/errors.h"
#include "open_panel.h"

namespace orlun {

// Turns /m/song.flac into /m/song.lrc. A dot counts only after the last slash and past the name's
// first character: /m/a.b/song becomes /m/a.b/song.lrc, and /m/.song becomes /m/.song.lrc.
QString MediaChannel::lyricsPathFor(const QString& songPath) {
    QString base = songPath;
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    const qsizetype slash = base.lastIndexOf(u'/');
    const qsizetype dot = base.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot > slash + 1) base.truncate(dot);
    return base + QStringLiteral(".lrc");
}

std::optional<QByteArray> MediaChannel::readBounded(const QString& path, qint64 limit,
                                                     bool allowEmpty) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;  // also refuses folders and pipes
    const qint64 size = info.size();
    if (size > limit || (!allowEmpty && size < 1)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file may have grown since its size was read: never read past the limit.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // The read asks for one byte more than the limit, so a longer result shows that the file grew
    // too large; it is refused, not cut short.
    if (bytes.size() > limit || (!allowEmpty && bytes.isEmpty())) return std::nullopt;
    return bytes;
}

QCoro::Task<QVariant> MediaChannel::handle(QString method, QVariant argument, QWidget* parent) {
    const ChannelArgs args(argument);
    if (method == media_channel::method::readLyricsFile) {
        const QString path = args.textOr(media_channel::key::path);
        if (path.isEmpty()) co_return QVariant();
        const auto bytes = readBounded(lyricsPathFor(path), lyricsLimit, false);
        // Lyrics that are absent, empty, too large or unreadable all answer null, not an error.
        if (!bytes) co_return QVariant();
        co_return QVariantMap{{media_channel::key::bytes, *bytes}};
    }
    if (method == media_channel::method::lyricsFolders) co_return 0;
    if (method == media_channel::method::pickLyricsFolder) co_return false;
    if (method == media_channel::method::pickPlaylistFile) {
        QPointer<QWidget> window(parent);
        OpenPanel panel{QString(), false, false, {QStringLiteral("m3u8"), QStringLiteral("m3u")}};
        auto running = panel.run(window);
        const std::optional<QStringList> paths = co_await std::move(running);
        // A picker that yields no choice answers null, whereas a chosen file that cannot be read
        // throws, so the App can tell them apart.
        if (!paths) co_return QVariant();
        const QString path = paths->first();
        // An empty playlist is valid here, unlike empty lyrics.
        const auto bytes = readBounded(path, playlistLimit, true);
        if (!bytes) {
            throw PlatformError(QStringLiteral("read"), QStringLiteral("Cannot read the playlist file"));
        }
        const QFileInfo info(path);
        co_return QVariantMap{{media_channel::key::name, info.fileName()},
                              {media_channel::key::bytes, *bytes},
                              {media_channel::key::dir, info.absolutePath()}};
    }
    throw NotImplementedError(media_channel::name, method);
}

}  // namespace orlun
