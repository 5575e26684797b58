#pragma once
// FullBand: the play band above 72 px: the spinnable record player at the left, the info
// column (label line, title, artist, seek bar, transport, volume and tools), and when there
// is room the cover flow of the queue with the level meter under it; in a band of 300 px
// and more the running animal stands under the info column. It follows the player, the
// settings and the disc intro; a resize lays it out again. Thread: main thread.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "ui/animal_escape/animal_escape.h"
#include "ui/band/band_actions.h"
#include "ui/band/play_band.h"
#include "ui/nowplaying/player_look.h"

namespace orlun {

class BandAnimal;
class BandIcon;
class BandVolume;
class CoverFlow;
class DeskMeter;
class ElidedLabel;
class GlassPlayButton;
class RepeatBtn;
class SeekBar;
class ShuffleBtn;
class SpinTurntable;

// The geometry of a full band of a size and look. Pure value.
struct FullBandLayout {
    double k = 1;             // width factor of the shown look
    double player = 0;        // P
    double info = 0;          // I
    bool compact = false;
    QPointF infoTopLeft;
    double right = 0;         // R: right edge of the info area
    double room = 0;          // C: room for the cover flow
    std::optional<QRectF> coverFlow;
    double coverSize = 0;
    std::optional<QRectF> meter;
    int meterBars = 0;
    std::optional<QRectF> animal;
    double playSize = 56;
    double sliderWidth = 96;

    static FullBandLayout of(const PlayerLook& shownLook, double width, double height);
};

class FullBand : public QWidget {
    Q_OBJECT
public:
    // The services are those the PlayBand checked.
    FullBand(const PlayBandServices& services, const BandActions& actions, QWidget* parent = nullptr);
    ~FullBand() override;

    const FullBandLayout& layout() const noexcept { return _layout; }
    AnimalPlace place() const noexcept { return _place; }
    SpinTurntable* turntable() const noexcept { return _turntable; }
    CoverFlow* coverFlow() const noexcept;
    DeskMeter* meter() const noexcept;
    BandAnimal* animal() const noexcept;
    AnimalEscape* escape() const noexcept { return _escape; }
    GlassPlayButton* playButton() const noexcept { return _play; }
    BandVolume* volume() const noexcept { return _volume; }
    const QList<BandIcon*>& tools() const noexcept { return _tools; }
    // The texts shown now (the label line is empty while compact).
    QString labelText() const;
    QString titleText() const;
    QString artistText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void followIntro();
    void placeInfo();
    void restack();
    // The overlay that flies the animal between record and band, when there is a link.
    void placeEscape(bool hasAnimal);

    PlayBandServices _s;
    BandActions _actions;
    FullBandLayout _layout;
    PlayerLook _look;
    PlayerLook _shown;
    AnimalPlace _place = AnimalPlace::record;
    SpinTurntable* _turntable;
    ElidedLabel* _label;
    ElidedLabel* _title;
    ElidedLabel* _artist;
    SeekBar* _seek;
    ShuffleBtn* _shuffle;
    BandIcon* _prev;
    GlassPlayButton* _play = nullptr;
    BandIcon* _next;
    RepeatBtn* _repeat;
    BandVolume* _volume = nullptr;
    QList<BandIcon*> _tools;
    QPointer<CoverFlow> _coverFlow;
    QPointer<DeskMeter> _meter;
    QPointer<BandAnimal> _animal;
    QPointer<AnimalEscape> _escape;
    bool _building = false;
};

}  // namespace orlun
