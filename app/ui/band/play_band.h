#pragma once
// PlayBand: the player strip under the desktop window's title bar, across the whole width.
// Above 72 px it is the full band (record player, song texts and transport, volume and
// tools, the cover flow of the queue, the level meter and, in a high band, the running
// animal); at 72 px and below it is the small band (a small disc, one line of texts, the
// transport, a thin seek strip, volume and tools). Behind both lies the now-playing
// background; a double-click on it calls the double-tap action.
//
// The band keeps no state of its own: the shell resizes it and it follows the player, the
// settings and the disc intro. Its pure layout functions tell the shell and the disc intro
// where the record player sits. Thread: main thread.

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/band/band_actions.h"
#include "ui/animal_escape/animal_place.h"
#include "ui/nowplaying/player_look.h"

namespace orlun {

struct AppServices;
class AnimalEscapeLink;
class AudioEngine;
class Clock;
class DeskNav;
class DesktopAdapter;
class DiscIntro;
class FrameClock;
class FullBand;
class Player;
class SmallBand;

// What the band's parts need; every field but the escape link is required.
struct PlayBandServices {
    AppServices* app = nullptr;        // with its player and settings (the library may be null)
    DesktopAdapter* desktop = nullptr; // the volume
    AudioEngine* engine = nullptr;     // the player's engine (the record's scratch voice)
    DeskNav* nav = nullptr;
    std::function<std::optional<int>(qint64 songId)> sampleRateOf;
    DiscIntro* intro = nullptr;
    FrameClock* frames = nullptr;
    Clock* clock = nullptr;            // the wall clock of the time displays
    // Where the running animal is while it travels between record and band; may be null
    // (then the animal simply stands where the band's height puts it). Not owned.
    AnimalEscapeLink* escape = nullptr;
};

// Where the record lies in the full band: its centre (band coordinates) and diameter.
struct BandDisc {
    QPointF centre;
    double diameter = 0;
    bool operator==(const BandDisc&) const = default;
};

class PlayBand : public QWidget {
    Q_OBJECT
public:
    static constexpr double smallHeight = 72;
    static constexpr QPointF playerOffset{12, 8};

    // Throws std::invalid_argument when a service (or the player or the settings of the app
    // services) or an action is missing.
    PlayBand(PlayBandServices services, BandActions actions, std::function<void()> onDoubleTap,
             QWidget* parent = nullptr);
    ~PlayBand() override;

    // The band's parts: exactly one of them is shown.
    FullBand* fullBand() const noexcept { return _full; }
    SmallBand* smallBand() const noexcept { return _small; }

    // Layout rules, in logical pixels. None of them throws.
    static bool isFull(double height) noexcept { return height > smallHeight; }
    static bool isCompact(double height) noexcept { return height < 220; }
    // 1.03 for the modern player (it is wider than high), else 1.
    static double widthFactor(const PlayerLook& look) noexcept;
    // The info column's width: 250 below 1100 px, 300 below 1600, else 360.
    static double infoWidth(double width) noexcept;
    // The side of the record player's square: min(height - 16, width x 0.3 / k, 284).
    static double playerSize(const PlayerLook& look, double width, double height) noexcept;
    // The band animal's 112 x 56 box under the info column; none in the small band.
    static std::optional<QRectF> animalSpot(const PlayerLook& look, double width, double height) noexcept;
    // Where the record lies; none in the small band.
    static std::optional<BandDisc> discInBand(const PlayerLook& look, double width, double height) noexcept;
    // Where the running animal is: the escape link's place when there is a link, else from
    // whether the band carries its own.
    static AnimalPlace animalPlace(const AnimalEscapeLink* link, bool bandHasAnimal) noexcept;
    // The look the record player draws: without its animal unless the animal is on the record.
    static PlayerLook shownLook(PlayerLook look, AnimalPlace place);
    // The title shown without a current song.
    static QString pickASong();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void relayout();

    PlayBandServices _s;
    BandActions _actions;
    std::function<void()> _onDoubleTap;
    QWidget* _background;
    FullBand* _full = nullptr;
    SmallBand* _small = nullptr;
};

}  // namespace orlun
