/*
 * Shows the player's loop mode as icon, label and colour, and asks the player for the next mode on
 * a click. The button keeps no mode itself: sync reads it from the player, at construction and
 * whenever the player, the settings, the palette or the parent changes.
 */
#include "ui/band/repeat_btn.h"

#include <QEvent>

#include "core/async.h"
#include "core/dual_text.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "widgets/desk_icons.h"
#include "widgets/or_palette.h"

namespace orlun {

RepeatBtn::RepeatBtn(Player& player, AppSettings& settings, double size, QWidget* parent)
    : BandIcon(DeskIcons::repeat(), {}, {}, size, std::nullopt, parent),
      _player(player),
      _settings(settings) {
    // Nothing is redrawn here; the new look comes when the player reports its change and sync
    // runs.
    setOnTap([this] { startDetached(_player.cycleRepeat()); });
    connect(&player, &Observable::changed, this, &RepeatBtn::sync);
    connect(&settings, &Observable::changed, this, &RepeatBtn::sync);
    sync();
}

void RepeatBtn::sync() {
    const LoopMode mode = _player.loop();
    switch (mode) {
        case LoopMode::off:
            setIcon(DeskIcons::repeat());
            setLabel(dt(QStringLiteral("リピート: オフ"), QStringLiteral("Repeat: off")));
            break;
        case LoopMode::all:
            setIcon(DeskIcons::repeat());
            setLabel(dt(QStringLiteral("すべてリピート"), QStringLiteral("Repeat all")));
            break;
        case LoopMode::one:
            setIcon(DeskIcons::repeatOne());
            setLabel(dt(QStringLiteral("1 曲リピート"), QStringLiteral("Repeat one")));
            break;
    }
    if (mode == LoopMode::off) {
        setColor(std::nullopt);
    } else {
        setColor(_settings.btnColor().value_or(OrPalette::of(this).bandAccent));
    }
}

void RepeatBtn::changeEvent(QEvent* event) {
    BandIcon::changeEvent(event);
    // The accent is looked up through this widget, so a colour set earlier has to be renewed when
    // the palette or parent changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) sync();
}

}  // namespace orlun
