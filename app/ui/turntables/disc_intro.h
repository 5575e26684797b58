#pragma once
// DiscIntro: the state and clock of the record that flies into the band's player when a
// list starts. Its clock `ms` runs from -lead to 1300: the disc slides out of its source
// (0-380), falls away (380-700), drops from above the band onto the platter (700-1150),
// then the player shows its own record again. It notifies at every tick of the controller
// it is attached to. The flying discs show the track's artwork (decoded at 512 px).
// Thread: main thread. Nothing throws beyond allocation.

#include <QPointer>
#include <QRectF>
#include <optional>

#include "core/observable.h"
#include "playback/player_order.h"
#include "ui/turntables/animation_controller.h"
#include "ui/turntables/record_sprite.h"

namespace orlun {

class ArtworkLoader;
class MediaLibrary;

class DiscIntro : public Observable {
    Q_OBJECT
public:
    static constexpr double endMs = 1300;
    static constexpr double landMs = 1150;
    static constexpr double dropMs = 700;
    static constexpr double coverFlowLead = 450;
    static constexpr int artworkSize = 512;
    // How long the shell delays the player's start after the play action.
    static constexpr qint64 startDelayMs = 1250;
    static constexpr qint64 coverFlowStartDelayMs = 1700;

    // `library` may be null (the discs show the placeholder).
    explicit DiscIntro(MediaLibrary* library, QObject* parent = nullptr);
    ~DiscIntro() override;

    // Follows `controller` (kept; it must outlive the intro or be destroyed with it).
    void attach(AnimationController* controller);
    // Remembers the song and source; with a controller, runs the clock: from the cover flow
    // -450..1300 in 1750 ms, from a source 0..1300 in 1300 ms, else 700..1300 in 600 ms.
    void start(TrackRef track, std::optional<QRectF> source, bool fromCoverFlow);

    double ms() const noexcept;
    bool running() const noexcept;
    bool hideDisc() const noexcept { return running() && ms() < landMs; }

    const TrackRef& track() const noexcept { return _track; }
    const std::optional<QRectF>& source() const noexcept { return _source; }
    bool fromCoverFlow() const noexcept { return _fromCoverFlow; }
    double lead() const noexcept { return _lead; }
    AnimationController* controller() const noexcept { return _controller; }
    // The artwork of the flying record.
    const QImage& artwork() const;
    RecordSprite& sprite() noexcept { return _sprite; }

private:
    QPointer<AnimationController> _controller;
    TrackRef _track;
    std::optional<QRectF> _source;
    bool _fromCoverFlow = false;
    double _lead = 0;
    ArtworkLoader* _art;
    RecordSprite _sprite;
};

}  // namespace orlun
