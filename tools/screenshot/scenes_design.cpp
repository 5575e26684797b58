// The player design page: the live preview beside the settings column (kind tiles, the
// modern player's colour rows, swatches) and the animal picker with the animal's place on
// the record, in the wide form and the narrow one.

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "core/pref_store.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "ui/design/design_view.h"
#include "widgets/desk_nav.h"
#include "widgets/or_palette.h"

namespace orlun::shot {
namespace {

// Both design scenes show the same DesignView over one shared set of demo settings and a player
// with a silent output. The first build creates that state, and designScene passes pointers to it
// into each view, so it has to outlive every window. The second scene differs only in its
// afterShow step, which scrolls to the bottom of the page.
struct DesignDemo {
    MemoryPrefStore store;
    AppSettings settings;
    audio::AudioLayer audio{[] { return std::make_unique<audio::ManualSink>(); }};
    DesktopSoloudEngine engine{audio};
    Player player{engine};
    DeskNav nav{DeskPlayFn{}};

    DesignDemo() {
        // Loading from the empty store comes first, so the demo values set below are the ones that
        // stand.
        settings.load(store);
        settings.setNpKind(PlayerKind::modern);
        settings.setRing(PlayerKind::modern, true);
        settings.setGlowColor(0xFF2BD47E);
        settings.setAnimal(QStringLiteral("shiba"));
        settings.setAnimalAngle(0.6);
    }
};

DesignDemo& demo() {
    // Never deleted: the views hold raw pointers into this object, and it stays valid until the
    // process ends.
    static auto* d = new DesignDemo();
    return *d;
}

QWidget* designScene(QWidget* window, const SceneContext& c) {
    DesignDemo& d = demo();
    SpinTurntableServices s;
    s.player = &d.player;
    s.engine = &d.engine;
    s.settings = &d.settings;
    s.nav = &d.nav;
    s.sampleRateOf = [](qint64) -> std::optional<int> { return std::nullopt; };
    auto* host = new QWidget(window);
    host->setAutoFillBackground(true);
    QPalette pal = host->palette();
    // The host fills itself with the page colour of the chosen palette, so areas the view leaves
    // unpainted match it.
    pal.setColor(QPalette::Window, c.dark ? OrPalette::dark().bg : OrPalette::light().bg);
    host->setPalette(pal);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesignView(s, c.size.width(), host));
    return host;
}

// This runs before main and only stores the lambdas; demo() is first called when a scene is built,
// after QApplication exists.
const bool registered = [] {
    addScene({"design", 210, [](QWidget* w, const SceneContext& c) { return designScene(w, c); }, {}});
    addScene({"design-animal", 211, [](QWidget* w, const SceneContext& c) { return designScene(w, c); },
              [](QWidget* w, const SceneContext&) {
                  // The scroll range is known only after layout, which is why this waits for
                  // afterShow; without a scroll area the picture shows the top.
                  if (auto* scroll = w->findChild<QScrollArea*>())
                      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
              }});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
