#pragma once
// NowPlayingBig: the full-window now-playing view. A large spinnable record player on the
// left; to its right the song's texts, a level meter, the seek bar and the transport; the
// synchronised lyrics below them (narrow views) or in a column of their own (wide views,
// which also show the cover flow). The close chip calls the close action; the shell also
// closes the view on Esc. The view keeps no state of its own: the shell makes a new one each
// time it opens. It lays out again when its size changes and whenever the player or the
// settings change. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/large_view/large_view_layout.h"
#include "ui/turntables/spin_turntable.h"

namespace orlun {

class BandIcon;
class ChannelHub;
class Clock;
class CloseChip;
class CoverFlow;
class DeskMeter;
class ElidedLabel;
class FrameClock;
class GlassPlayButton;
class LyricsPanel;
class LyricsService;
class NowPlayingBackground;
class OrIcon;
class RepeatBtn;
class SeekBar;
class ShuffleBtn;

struct NowPlayingBigServices {
    SpinTurntableServices turntable;  // what the record player needs (its required fields)
    LyricsService* lyrics = nullptr;  // required
    Clock* clock = nullptr;           // required: the wall clock of the seek bar
    FrameClock* frames = nullptr;     // required
    ChannelHub* hub = nullptr;        // may be null: the seek bar's HDR requests go nowhere
};

class NowPlayingBig : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument when a required service is missing.
    NowPlayingBig(NowPlayingBigServices services, std::function<void()> onClose, QWidget* parent = nullptr);
    ~NowPlayingBig() override;

    // "Pick a song" / "曲を選んでください".
    static QString pickText();
    // "Lyrics" / "歌詞".
    static QString lyricsText();

    const LargeViewLayout& layout() const noexcept { return _layout; }
    SpinTurntable* turntable() const noexcept { return _turntable; }
    CoverFlow* coverFlow() const noexcept { return _coverFlow; }
    DeskMeter* meter() const noexcept { return _meter; }
    SeekBar* seekBar() const noexcept { return _seek; }
    GlassPlayButton* playButton() const noexcept { return _play; }
    // The lyrics card of the current song, or null.
    LyricsPanel* lyricsPanel() const noexcept { return _lyrics; }
    CloseChip* closeChip() const noexcept { return _chip; }
    QString labelText() const;
    QString titleText() const;
    QString artistText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeTexts();
    void placeLyrics(const QRectF& area, double radius);
    void placeTransport(double top);

    NowPlayingBigServices _s;
    std::function<void()> _onClose;
    LargeViewLayout _layout;

    NowPlayingBackground* _bg;
    SpinTurntable* _turntable;
    CoverFlow* _coverFlow = nullptr;
    ElidedLabel* _label;
    ElidedLabel* _title;
    ElidedLabel* _artist;
    DeskMeter* _meter;
    SeekBar* _seek;
    ShuffleBtn* _shuffle;
    BandIcon* _prev;
    GlassPlayButton* _play;
    BandIcon* _next;
    RepeatBtn* _repeat;
    OrIcon* _lyricsIcon;
    ElidedLabel* _lyricsHead;
    LyricsPanel* _lyrics = nullptr;
    QString _lyricsKey;
    CloseChip* _chip;
};

}  // namespace orlun
