/*
 * Reads the player's source and current song and joins them into one line of text.
 */
#include "ui/band/label_line.h"

#include "playback/player.h"
#include "settings/l10n.h"

namespace orlun {

QString labelLineText(const QString& label, const QString& name, const QString& album) {
    if (label.isEmpty()) return {};
    return dtKey(label) + QStringLiteral(" · ") + (!name.isEmpty() ? dtKey(name) : album);
}

QString labelLineOf(const Player& player) {
    const TrackRef current = player.current();
    // With no current song, the album passed on is empty.
    return labelLineText(player.label(), player.name(), current ? current->album : QString());
}

}  // namespace orlun
