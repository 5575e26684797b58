#pragma once
// TurntableConfig: the inputs of one build of a Turntable (the element keeps its animation
// state across new configurations). Thread: main thread; plain data.

#include <functional>
#include <optional>

#include "playback/player_order.h"
#include "ui/nowplaying/player_look.h"
#include "ui/turntables/disc_intro_drop.h"

namespace orlun {

class ChannelHub;
class Player;

// The layers a turntable draws; `all` (its only value) draws every layer.
enum class TurntableLayer { all };

struct TurntableConfig {
    TrackRef track;  // whose artwork is on the label; null shows the default artwork
    bool playing = false;
    PlayerLook look;
    double size = 400;  // edge of the square, logical pixels
    // Playback position in milliseconds, read by the modern display; none reads 0.
    std::function<qint64()> position;
    bool loading = false;  // the modern display shows its loading text
    bool clip = false;     // clip all drawing to the square
    std::optional<bool> lidOpen;  // wanted state of the modern lid (none = shut)
    TurntableLayer layers = TurntableLayer::all;
    bool recordOnly = false;  // the record alone, at the players' record geometry
    bool hideDisc = false;    // leave out the record, its shadow, the sheen and the animal
    std::optional<DiscIntroDrop> drop;  // drawn above the record, below the arm
    TrackRef fadeTrack;  // a second record over the first (cross-fade from the last song)
    double fade = 0;     // opacity of the second record, clamped to 0..1
    std::optional<double> scratchAngle;  // radians; while set the record does not turn
    std::function<double()> progress;    // fraction of the song played, for the arm
    std::function<void()> onPlayPause;   // a tap on the start button
    Player* player = nullptr;  // whose music the record's animal follows; may be null
    ChannelHub* hub = nullptr; // the "orlun/hdr" channel; may be null (requests go nowhere)
};

}  // namespace orlun
