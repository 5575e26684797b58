#pragma once
// The host side of "orlun/media": the ".lrc" file beside a song and the playlist file
// picker. Reads are bounded: at most the limit plus one byte is ever read.
// Thread: main thread.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

class MediaChannel {
public:
    static constexpr qint64 lyricsLimit = 1'048'576;     // 1 MiB
    static constexpr qint64 playlistLimit = 16'777'216;  // 16 MiB

    // Answers one call; throws NotImplementedError for a method it does not serve and
    // PlatformError("read") when a chosen playlist file cannot be read.
    static QCoro::Task<QVariant> handle(QString method, QVariant argument, QWidget* parent);

    // The lyrics file of a song: its extension replaced by "lrc" (appended when none).
    static QString lyricsPathFor(const QString& songPath);
    // The bytes of a regular file of at most `limit` bytes (and at least one byte unless
    // `allowEmpty`); nullopt when it is missing, of another kind, too large or unreadable.
    static std::optional<QByteArray> readBounded(const QString& path, qint64 limit, bool allowEmpty);
};

}  // namespace orlun
