#pragma once
// Helpers of the library tests: folder trees in a temporary folder and a tag reader that
// reads "key=value" lines from the file itself, so a test changes a song's tags by
// rewriting the file.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "library/folder_scan.h"

namespace orlun::test {

// Writes a file (making its folders) and sets its modification time when given.
inline QString writeFile(const QString& path, const QByteArray& bytes, qint64 mtimeMs = -1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(bytes);
    f.flush();
    if (mtimeMs >= 0) f.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs, Qt::UTC),
                                    QFileDevice::FileModificationTime);
    f.close();
    return path;
}

inline QByteArray tagText(const QString& title, const QString& artist = {},
                          const QString& album = {}, const QString& albumArtist = {}) {
    QByteArray out = "title=" + title.toUtf8() + "\n";
    if (!artist.isNull()) out += "artist=" + artist.toUtf8() + "\n";
    if (!album.isNull()) out += "album=" + album.toUtf8() + "\n";
    if (!albumArtist.isNull()) out += "albumArtist=" + albumArtist.toUtf8() + "\n";
    return out;
}

// Counts reads; optionally holds each read until the test releases it.
struct FakeReader {
    std::atomic<int> reads{0};
    std::atomic<int> artReads{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> hold{false};
    QSemaphore entered;   // one per read that started while holding
    QSemaphore released;  // one per read allowed to go on
    QByteArray art;       // picture answered with withArt

    static TagInfo parse(const QString& path) {
        TagInfo t;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return t;
        t.sampleRate = 44100;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0) continue;
            const QByteArray k = line.left(eq);
            const QString v = QString::fromUtf8(line.mid(eq + 1));
            if (k == "title") t.title = v;
            if (k == "artist") t.artist = v;
            if (k == "album") t.album = v;
            if (k == "albumArtist") t.albumArtist = v;
            if (k == "track") t.track = v.toLongLong();
            if (k == "year") t.year = v.toLongLong();
            if (k == "sampleRate") t.sampleRate = v.toLongLong();
        }
        t.mime = QStringLiteral("audio/mpeg");
        t.durationMs = 1234;
        return t;
    }
};

inline TagReadFn readerOf(const std::shared_ptr<FakeReader>& r) {
    return [r](const QString& path, bool withArt) {
        const int now = ++r->running;
        int seen = r->maxRunning.load();
        while (now > seen && !r->maxRunning.compare_exchange_weak(seen, now)) {
        }
        if (withArt) {
            ++r->artReads;
        } else {
            ++r->reads;
        }
        if (r->hold) {
            r->entered.release();
            r->released.acquire();
        }
        TagInfo t = FakeReader::parse(path);
        if (withArt && !r->art.isEmpty()) t.art = r->art;
        --r->running;
        return t;
    };
}

}  // namespace orlun::test
