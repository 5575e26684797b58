#pragma once
#include "support/wait_for.h"
// Shared helpers of the playlist tests: a media library of fixed songs, and a wait for
// work that runs on workers (no wall-clock sleeps: the loop runs until the condition holds).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <memory>

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <ostream>

#include <qcoro/qcorotask.h>

#include "library/track.h"
#include "playlists/playlist_library.h"
#include "playlists/playlist_store.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orlun::test {

inline Track song(const QString& path, qint64 id, const QString& artist = QStringLiteral("Artist"),
                  const QString& title = QStringLiteral("Title"), qint64 ms = 0) {
    Track t;
    t.id = id;
    t.path = path;
    t.title = title;
    t.artist = artist;
    t.album = QStringLiteral("Album");
    t.duration = std::chrono::milliseconds(ms);
    return t;
}

// The visible songs of a media library; tests change `songs` to hide or show files.
struct FakeLibrary {
    QList<Track> songs;

    PlaylistLibrary view() {
        return PlaylistLibrary{
            [this](const QString& path) -> std::optional<Track> {
                for (const Track& t : songs) {
                    if (t.path == path) return t;
                }
                return std::nullopt;
            },
            [this] { return songs; }};
    }
};

// Runs the event loop until `done` holds; fails the test after 10 s of no progress.
inline bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 10'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Waits for the store's running write to end: a write that outlives a test would create
// the test's temporary folder again after it was removed.
inline void waitForWrites(const PlaylistStore& store) {
    EXPECT_TRUE(waitUntil([&] { return !store.saving(); }));
}

// Deletes a store once its writes have ended.
struct DeleteAfterWrites {
    void operator()(PlaylistStore* store) const {
        if (store) waitForWrites(*store);
        delete store;
    }
};
using StorePtr = std::unique_ptr<PlaylistStore, DeleteAfterWrites>;

// QCoro::waitFor that also ends when the task throws (QCoro 0.8's own waitFor then never
// returns), rethrowing the task's exception.
template <typename T>
T waitOrThrow(QCoro::Task<T> task) {
    return test::waitFor(std::move(task));
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace orlun::test
