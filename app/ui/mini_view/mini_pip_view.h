#pragma once
// MiniPipView: what the window shows in mini mode. The mini player (the player of the mini
// look, or the ring view for the jacket kind) in a 400 by 400 box scaled to fit the view and
// centred, over a background of the kind and the theme, with the song's title strip across
// the top. When one song follows another, the old record fades out over the new one and the
// strip's text cross-fades, over 600 ms on the frame clock. The view is the mini stage of
// the animation gate: what moves in it keeps moving in mini mode. It follows the player,
// the settings and the theme. Thread: main thread.

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "playback/player_order.h"
#include "settings/setting_enums.h"
#include "widgets/frame_clock.h"

namespace orlun {

class AppSettings;
class ChannelHub;
class DeskTheme;
class MediaLibrary;
class MiniTitleStrip;
class Player;
class RingPipView;
class Turntable;

class MiniPipView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 fadeMs = 600;
    static constexpr qint64 backgroundMs = 200;
    static constexpr double box = 400;

    // `player` and `settings` are required (std::invalid_argument when null); `library`
    // (the artwork) and `hub` (the brightness channel) may be null. `theme` and `frames`
    // must outlive the view.
    MiniPipView(MediaLibrary* library, Player* player, AppSettings* settings, DeskTheme& theme,
                ChannelHub* hub, FrameClock& frames, QWidget* parent = nullptr);
    ~MiniPipView() override;

    // The background of a kind on the dark or light theme. noexcept.
    static QColor backgroundFor(PlayerKind kind, bool dark) noexcept;
    // The 400 by 400 box scaled to fit a view of `size`, centred. noexcept.
    static QRectF contentBox(QSizeF size) noexcept;
    // Where the player's square lies in a box of edge `side`: the box itself, or zoomed 2
    // times about the record centre (180, 206 of the box). noexcept.
    static QRectF playerSquare(bool zoom, double side) noexcept;
    // The title strip's text of a song: its title and artist joined by " · ".
    static QString titleOf(const Track& track);

    // The mini kind in use (the main kind when the mini view follows it).
    PlayerKind kind() const;
    const QString& fallbackAnimal() const noexcept { return _fallbackAnimal; }
    // The fade's value, 0 .. 1 (1: not fading).
    double fade() const noexcept { return _fade; }
    bool fading() const noexcept { return _previous && _fade < 1; }
    // The old record's opacity: 1 - easeInOut(fade) while fading, else 0.
    double fadeOpacity() const noexcept;
    const TrackRef& previousSong() const noexcept { return _previous; }
    // The background drawn now (it moves to a new colour over 200 ms).
    QColor background() const noexcept { return _bgNow; }
    bool ticking() const noexcept { return _tick != 0; }

    QWidget* content() const noexcept { return _content; }
    // The player (null for the jacket kind) and the ring view (null for the others).
    Turntable* turntable() const noexcept { return _turntable; }
    RingPipView* ring() const noexcept { return _ring; }
    MiniTitleStrip* titleStrip() const noexcept { return _strip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool dark() const;
    void rebuild();
    // Notes a change of the current song and starts the fade from one song to the next.
    void watch();
    void startTicker();
    void tick(qint64 nowMs);
    void finishMotion();
    void layoutPlayer();
    void layoutStrip();

    MediaLibrary* _library;
    QPointer<Player> _player;
    QPointer<AppSettings> _settings;
    DeskTheme& _theme;
    ChannelHub* _hub;
    FrameClock& _frames;
    QString _fallbackAnimal;
    TrackRef _song;
    TrackRef _previous;
    double _fade = 1;
    qint64 _fadeStart = -1;
    QColor _bgFrom, _bgTo, _bgNow;
    double _bgT = 1;
    qint64 _bgStart = -1;
    FrameClock::Id _tick = 0;
    QWidget* _content;
    Turntable* _turntable = nullptr;
    RingPipView* _ring = nullptr;
    MiniTitleStrip* _strip;
};

}  // namespace orlun
