/*
 * Gives each test a fresh window, library, preferences and recorded play calls, so a library
 * screen can run without real files, playback or sync. Songs put in librarySongs reach a screen
 * only through library->reload(), which calls the track source and turns each Track into a shared
 * Json map. Play requests go the other way: the DeskNav callback appends them to plays, where a
 * test reads them back. TableSync::setCurrent, LibraryHooks and the language are process-wide, so
 * SetUp sets them for each test and TearDown resets the first two. A subclass that overrides SetUp
 * must call this one first.
 */
#pragma once
// A themed window with the scopes the library screens look up (app services with a media
// library and a playlist store, navigation that records plays, desktop preferences) and a
// fake sync base; songs are built by a short description.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "core/pref_store.h"
#include "fake_table_sync.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_theme.h"
#include "support/wait_for.h"
#include "ui/library/library_hooks.h"

namespace orlun::test {

struct PlayCall {
    QList<Track> tracks;
    int start = 0;
    DeskPlayOptions options;
};

inline Track song(qint64 id, QString title, QString artist = QStringLiteral("A"),
                  QString album = QStringLiteral("X"), int track = 0) {
    Track t;
    t.id = id;
    t.path = QStringLiteral("/music/%1.mp3").arg(id);
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.track = track;
    t.mime = QStringLiteral("audio/mpeg");
    return t;
}

// The id ends up in the path, so missingSong(4, ...) has "orlun-missing:sync4"; its sync id
// "sync4" is what a test puts in sync.pending.
inline Track missingSong(qint64 id, QString title) {
    Track t = song(id, std::move(title));
    t.path = QStringLiteral("orlun-missing:sync%1").arg(id);
    return t;
}

inline QString titles(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks) out.append(t.title);
    return out.join(QLatin1Char(' '));
}

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new DeskTheme(window.get(), false);
        library = std::make_unique<MediaLibrary>();
        // Reads librarySongs when a reload runs, not at SetUp, so a test may fill the list later
        // as long as it reloads afterwards.
        library->setTrackSource([this]() -> QCoro::Task<TrackMaps> {
            ++reloads;
            TrackMaps maps;
            for (const Track& t : librarySongs) {
                Json m = Json::object();
                m["id"] = t.id;
                m["path"] = t.path.toStdString();
                m["title"] = t.title.toStdString();
                m["artist"] = t.artist.toStdString();
                m["album"] = t.album.toStdString();
                m["mime"] = t.mime.toStdString();
                // Zero numbers and an empty album artist are left out of the map, so the library
                // sees an absent key, not a zero.
                if (t.albumId != 0) m["albumId"] = t.albumId;
                if (t.track != 0) m["track"] = t.track;
                if (t.year != 0) m["year"] = t.year;
                if (t.added != 0) m["added"] = t.added;
                if (t.duration.count() != 0) m["durationMs"] = qint64(t.duration.count());
                if (!t.albumArtist.isEmpty()) m["albumArtist"] = t.albumArtist.toStdString();
                maps.push_back(shareTrackMap(std::move(m)));
            }
            co_return maps;
        });
        services.library = library.get();
        new AppScope(window.get(), &services);
        nav = new DeskNav([this](const QList<Track>& t, int start, const DeskPlayOptions& o) {
            plays.append({t, start, o});
        }, window.get());
        new DeskNavScope(window.get(), nav);
        prefs = new DesktopPrefs(nullptr, window.get());
        orlun::test::waitFor(prefs->load(store));
        new DeskScope(window.get(), nullptr, nullptr, prefs, nullptr);
        TableSync::setCurrent(&sync);
        // Clears hooks left by an earlier test before installing a reveal that finishes at once
        // and opens nothing.
        LibraryHooks::get() = LibraryHooks{};
        LibraryHooks::get().reveal = [](QString, bool) -> QCoro::Task<> { co_return; };
    }
    void TearDown() override {
        TableSync::setCurrent(nullptr);
        LibraryHooks::get() = LibraryHooks{};
        // Members are destroyed in reverse order, which would leave the window for last; resetting
        // it here lets its children go while services, store and sync still exist.
        window.reset();
        QApplication::processEvents();
    }
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<MediaLibrary> library;
    AppServices services;
    DeskNav* nav = nullptr;
    MemoryPrefStore store;
    DesktopPrefs* prefs = nullptr;
    FakeTableSync sync;
    QList<PlayCall> plays;
    int reloads = 0;
    QList<Track> librarySongs;
};

}  // namespace orlun::test
