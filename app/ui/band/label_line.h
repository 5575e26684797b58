#pragma once
// The line above the song's title in the now-playing views: where the playing list came
// from ("Playing from album · <title>"). Thread: main thread (localised texts).

#include <QString>

namespace orlun {

class Player;

// Empty when the source label is; else the translated label, " · " and the translated
// source name, or the album of the current song when the name is empty.
QString labelLineText(const QString& label, const QString& name, const QString& album);
// The label line of the player's source and its current song.
QString labelLineOf(const Player& player);

}  // namespace orlun
