#pragma once
// A silent player and the desktop of a scene's window, so that the desk shell shows its
// play band in the scenes as it does in the program.

#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "desktop/desktop_adapter.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "widgets/app_scope.h"

namespace orlun::shot {

struct DemoPlayer {
    audio::AudioLayer audio{[] { return std::make_unique<audio::ManualSink>(); }};
    DesktopSoloudEngine engine{audio};
    Player player{engine};
    ChannelHub hub;

    // Puts the player, its engine and unknown sample rates into `services`.
    void fill(AppServices& services) {
        services.player = &player;
        services.engine = &engine;
        services.sampleRateOf = [](qint64) -> std::optional<int> { return std::nullopt; };
    }
    // The desktop adapter of `window` (not started), owned by the window.
    DesktopAdapter* desktopFor(const AppServices& services, QWidget* window) {
        auto* desktop = new DesktopAdapter(services, []() -> QCoro::Task<> { co_return; }, [] { return false; }, &hub,
                                           window, window);
        desktop->engine = &engine;
        return desktop;
    }
};

}  // namespace orlun::shot
