/*
 * Mirrors the player's shuffled flag in label and colour and asks for the opposite on a click.
 * sync refreshes the display and _shown from the player, at construction and on changes of player,
 * settings, palette or parent.
 */
#include "ui/band/shuffle_btn.h"

#include <QEvent>

#include "core/async.h"
#include "core/dual_text.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "widgets/desk_icons.h"
#include "widgets/or_palette.h"

namespace orlun {

ShuffleBtn::ShuffleBtn(Player& player, AppSettings& settings, double size, QWidget* parent)
    : BandIcon(DeskIcons::shuffle(), {}, {}, size, std::nullopt, parent),
      _player(player),
      _settings(settings) {
    // The request negates what the button shows. _shown itself is left to sync, so the display
    // does not run ahead of the player.
    setOnTap([this] { startDetached(_player.setShuffle(!_shown)); });
    connect(&player, &Observable::changed, this, &ShuffleBtn::sync);
    connect(&settings, &Observable::changed, this, &ShuffleBtn::sync);
    sync();
}

void ShuffleBtn::sync() {
    _shown = _player.shuffled();
    setLabel(_shown ? dt(QStringLiteral("シャッフル: オン"), QStringLiteral("Shuffle: on"))
                    : dt(QStringLiteral("シャッフル: オフ"), QStringLiteral("Shuffle: off")));
    if (_shown) {
        setColor(_settings.btnColor().value_or(OrPalette::of(this).bandAccent));
    } else {
        setColor(std::nullopt);
    }
}

void ShuffleBtn::changeEvent(QEvent* event) {
    BandIcon::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) sync();
}

}  // namespace orlun
