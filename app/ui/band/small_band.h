#pragma once
// SmallBand: the play band of 72 px: a small disc of the current song (a click plays or
// pauses), its title and artist, the transport centred across the band with the thin seek
// strip under it, and the volume and tools at the right. Thread: main thread.

#include <QWidget>

#include "ui/band/band_actions.h"
#include "ui/band/play_band.h"

namespace orlun {

class BandIcon;
class BandVolume;
class ElidedLabel;
class GlassPlayButton;
class MiniDisc;
class RepeatBtn;
class ShuffleBtn;
class ThinSeek;

class SmallBand : public QWidget {
    Q_OBJECT
public:
    // The services are those the PlayBand checked.
    SmallBand(const PlayBandServices& services, const BandActions& actions, QWidget* parent = nullptr);
    ~SmallBand() override;

    // The disc (or the empty box without a song) at (14, 10), 52 by 52.
    QWidget* discBox() const noexcept { return _discBox; }
    GlassPlayButton* playButton() const noexcept { return _play; }
    ThinSeek* seek() const noexcept { return _seek; }
    BandVolume* volume() const noexcept { return _volume; }
    const QList<BandIcon*>& tools() const noexcept { return _tools; }
    QString titleText() const;
    QString artistText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void place();

    PlayBandServices _s;
    BandActions _actions;
    QWidget* _discBox;
    MiniDisc* _disc;
    ElidedLabel* _title;
    ElidedLabel* _artist;
    ShuffleBtn* _shuffle;
    BandIcon* _prev;
    GlassPlayButton* _play;
    BandIcon* _next;
    RepeatBtn* _repeat;
    ThinSeek* _seek;
    BandVolume* _volume = nullptr;
    QList<BandIcon*> _tools;
};

}  // namespace orlun
