// Scenes of the mini window (300 x 300): the mini player with the song's title strip, and
// the ring of spectrum spokes with its animal for the jacket kind. A real player over a
// silent output plays the first song of the demo library.

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "core/async.h"
#include "core/pref_store.h"
#include "library/track.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "ui/mini_view/mini_pip_view.h"
#include "widgets/desk_theme.h"
#include "widgets/frame_clock.h"

namespace orlun::shot {
namespace {

// A player and settings of their own for each picture; they live as long as the window.
struct MiniDemo : QObject {
    MemoryPrefStore store;
    AppSettings settings;
    audio::AudioLayer audio{[] { return std::make_unique<audio::ManualSink>(); }};
    DesktopSoloudEngine engine{audio};
    Player player{engine};

    MiniDemo(const QString& libraryDir, bool jacket, QObject* parent) : QObject(parent) {
        if (jacket) {
            store.setString(QStringLiteral("miniKind"), QStringLiteral("jacket"));
            store.setBool(QStringLiteral("miniSame"), false);
            store.setString(QStringLiteral("animal"), QStringLiteral("hamster"));
        }
        settings.load(store);
        const QFileInfoList files = QDir(libraryDir).entryInfoList(QDir::Files, QDir::Name);
        if (files.isEmpty()) return;
        auto song = std::make_shared<Track>();
        song->id = 1;
        song->path = files.first().absoluteFilePath();
        song->title = QStringLiteral("Morning Light");
        song->artist = QStringLiteral("The Orlun Trio");
        song->duration = std::chrono::milliseconds(200'000);
        startDetached([](Player* p, TrackRef t) -> QCoro::Task<> {
            auto setting = p->setup(EqSettings::flat());
            co_await std::move(setting);
            auto playing = p->playList({t}, 0);
            co_await std::move(playing);
        }(&player, song));
    }
};

QWidget* buildMini(QWidget* window, const SceneContext& c, bool jacket) {
    auto* demo = new MiniDemo(c.libraryDir, jacket, window);
    return new MiniPipView(nullptr, &demo->player, &demo->settings, DeskTheme::of(window), nullptr,
                           FrameClock::shared(), window);
}

const bool registered = [] {
    addScene({"mini-window", 900, [](QWidget* w, const SceneContext& c) { return buildMini(w, c, false); }, {},
              QSize(300, 300)});
    addScene({"mini-window-ring", 901, [](QWidget* w, const SceneContext& c) { return buildMini(w, c, true); }, {},
              QSize(300, 300)});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
