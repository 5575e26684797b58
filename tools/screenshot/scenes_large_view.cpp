// The large now-playing view with a demo song of the demo library playing at a timed lyric
// line (the lyrics come from a demo text, as if embedded in the song).

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/pref_store.h"
#include "lyrics/lyrics_service.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "ui/large_view/now_playing_big.h"
#include "widgets/desk_nav.h"
#include "widgets/frame_clock.h"

namespace orlun::shot {
namespace {

// The library's audio files become demo songs, and the first is played, paused and moved to 2.9 s,
// so that the view rests on one lyric line. That position falls between the stamps 2.50 and 3.50,
// which makes the radio line current. Building the view only starts this sequence; waitForSong
// then pumps events so that it can advance. The light and dark pictures share one player, so the
// sequence runs once.
const QString kDemoLyrics = QStringLiteral(
    "[00:00.50]Morning light on the window\n"
    "[00:01.50]Coffee on the sill\n"
    "[00:02.50]The radio hums a melody\n"
    "[00:03.50]And the street is still\n"
    "[00:04.50]\n"
    "[00:05.50]Turn the record over\n"
    "[00:07.00]Let the needle fall\n"
    "[00:09.00]Every groove a little story\n"
    "[00:11.00]Spinning through it all\n");

struct LargeDemo {
    MemoryPrefStore store;
    AppSettings settings;
    // The engine takes the audio layer and the player takes the engine, so these three must stay
    // in this order.
    audio::AudioLayer audio{[] { return std::make_unique<audio::ManualSink>(); }};
    DesktopSoloudEngine engine{audio};
    Player player{engine};
    LyricsService lyrics{nullptr};
    DeskNav nav{DeskPlayFn{}};
    bool started = false;

    void start(const QString& library) {
        if (started) return;
        started = true;
        settings.load(store);
        // The reader ignores the path and gives every song the same text. It is set before
        // playback starts, so the first lookup already finds it.
        lyrics.setEmbeddedReader([](QString) -> QCoro::Task<std::optional<QString>> { co_return kDemoLyrics; });
        QList<TrackRef> songs;
        QDirIterator it(library, {"*.mp3", "*.flac", "*.m4a", "*.ogg", "*.wav"}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) paths << it.next();
        // The directory iterator promises no order; sorting makes the same file the first song on
        // each run.
        paths.sort();
        for (const QString& path : paths) {
            Track t;
            // Ids start at 1, because the size is read before the song is appended.
            t.id = songs.size() + 1;
            t.path = path;
            t.title = QFileInfo(path).completeBaseName();
            t.artist = QStringLiteral("Demo Artist");
            t.album = QStringLiteral("Demo Album");
            songs << std::make_shared<const Track>(t);
        }
        // The values are passed as parameters, not captured: parameters are copied into the
        // coroutine's frame, while the lambda object is gone once this statement ends and the
        // coroutine may still be suspended.
        startDetached([](LargeDemo* d, QList<TrackRef> songs) -> QCoro::Task<> {
            auto setting = d->player.setup(d->settings.eq());
            co_await std::move(setting);
            // With no songs the player never gets a current one, and waitForSong runs through its
            // full 5 s.
            if (songs.isEmpty()) co_return;
            auto playing = d->player.playList(songs, 0);
            co_await std::move(playing);
            // Each step is awaited before the next: pausing needs a song that plays, and the seek
            // comes last so that the position no longer runs on.
            auto pausing = d->player.pause();
            co_await std::move(pausing);
            auto seeking = d->player.seek(std::chrono::milliseconds(2900));
            co_await std::move(seeking);
        }(this, songs));
    }
};

LargeDemo& demo() {
    static auto* d = new LargeDemo();
    return *d;
}

QWidget* buildLargeView(QWidget* window, const SceneContext& c) {
    LargeDemo& d = demo();
    d.start(c.libraryDir);
    NowPlayingBigServices s;
    // The view receives pointers into the shared demo, which is never deleted and so outlives each
    // window.
    s.turntable.player = &d.player;
    s.turntable.engine = &d.engine;
    s.turntable.settings = &d.settings;
    s.turntable.nav = &d.nav;
    s.turntable.sampleRateOf = [](qint64) { return std::optional<int>(); };
    s.lyrics = &d.lyrics;
    s.clock = &Clock::system();
    s.frames = &FrameClock::shared();
    return new NowPlayingBig(s, [] {}, window);
}

void waitForSong(QWidget*, const SceneContext&) {
    QElapsedTimer t;
    t.start();
    while (!demo().player.current() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A current song can appear before the pause and seek are done, so the second wait covers
    // those steps as well as the glide.
    t.restart();
    // The glide to the current lyric line takes 420 ms.
    while (t.elapsed() < 900) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

const bool registered = addScene({"large-view", 150, buildLargeView, waitForSong});

}  // namespace
}  // namespace orlun::shot
