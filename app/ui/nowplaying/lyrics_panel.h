#pragma once
// LyricsPanel: the square lyrics card of the desktop. Over the song's blurred cover it lists
// the lyrics the lyrics service finds for the song, with a note naming their source.
// Synchronised lyrics follow the playing position: the current line is larger, glows and is
// swept by the position within the line, and the list glides (420 ms, ease-out cubic) so
// that the line sits 38 % down the card. Plain lyrics are a list the user scrolls.
//
// Every line is laid out at once, so the current line always has a place to glide to. The
// frame ticker runs while synchronised lyrics are shown and something moves (the song
// plays, the list glides, a line changes style) and the window is shown; with reduced
// motion the list and the lines jump instead. Thread: main thread.

#include <QPointer>
#include <QVector>
#include <QWidget>
#include <optional>

#include "library/track.h"
#include "lyrics/lyrics.h"
#include "ui/nowplaying/lyric_line_style.h"
#include "ui/nowplaying/lyrics_backdrop.h"
#include "widgets/frame_clock.h"

namespace orlun {

class ArtworkLoader;
class LyricsService;
class MediaLibrary;
class Player;

struct LyricsPanelServices {
    Player* player = nullptr;         // required
    LyricsService* lyrics = nullptr;  // required
    MediaLibrary* library = nullptr;  // may be null: the placeholder cover
};

class LyricsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double followAlignment = 0.38;
    static constexpr qint64 followMs = 420;
    static constexpr qint64 styleMs = 260;
    static constexpr int healEvery = 30;
    static constexpr double healSlack = 6;
    static constexpr int coverDecodeSize = 160;

    // A card of side `size` with corner radius `radius`, loading the song's lyrics at once.
    // Throws std::invalid_argument when a required service is missing. `frames` must
    // outlive the panel.
    LyricsPanel(LyricsPanelServices services, Track track, double size, double radius,
                QWidget* parent = nullptr, FrameClock& frames = FrameClock::shared());
    ~LyricsPanel() override;

    // Another song: loads its lyrics (nothing when it is the song shown).
    void setTrack(Track track);
    // A new card side; the list follows the current line again after the next turn.
    void setCardSize(double size);

    const Track& track() const noexcept { return _track; }
    double cardSize() const noexcept { return _size; }
    double scale() const noexcept { return _size / 300; }
    bool loading() const noexcept { return _loading; }
    const std::optional<Lyrics>& lyrics() const noexcept { return _lyrics; }
    int currentLine() const noexcept { return _current; }
    double lineProgress() const noexcept { return _progress; }
    bool following() const noexcept { return _following; }
    bool ticking() const noexcept { return _tick != 0; }
    // The list's scroll offset and its largest value.
    double scrollOffset() const noexcept { return _offset; }
    double maxScroll() const;
    // Height of the list's viewport (the card above the source note).
    double viewportHeight() const;
    // Line `i`'s box in the list's content (before scrolling), as laid out now.
    QRectF lineBox(int i) const;
    // The style line `i` is drawn with now.
    LyricLineStyle lineStyle(int i) const;
    // The offset that shows line `i` at 38 % of the viewport, in its final style, clamped.
    double followOffset(int i) const;
    // The source note under the list ("" without lyrics).
    QString footerText() const;
    // Scrolls plain lyrics by `dy` pixels (clamped); synchronised lyrics ignore it.
    void scrollBy(double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void set(std::optional<Lyrics> lyrics);
    void setCurrent(int line, double progress);
    void step();
    void follow();
    void heal();
    void onFrame(qint64 nowMs);
    void updateTicker();
    bool moving() const;
    bool synced() const noexcept { return _lyrics && _lyrics->synced; }
    void relayout();
    double footerHeight() const;
    void paintLines(QPainter& p, const QRectF& area);
    void paintLine(QPainter& p, int i, const QRectF& box, double width);
    void paintEmpty(QPainter& p);

    LyricsPanelServices _s;
    FrameClock& _frames;
    Track _track;
    double _size;
    double _radius;
    ArtworkLoader* _art;
    LyricsBackdrop _backdrop;

    std::optional<Lyrics> _lyrics;
    bool _loading = true;
    std::optional<qint64> _shownId;
    int _current = -1;
    double _progress = 0;
    int _ticks = 0;

    // Line styles: each line glides from `_from` to its style for the current line.
    QVector<LyricLineStyle> _from;
    double _styleT = 1;
    std::optional<qint64> _styleStart;
    QVector<double> _tops;
    QVector<double> _heights;

    double _offset = 0;
    bool _following = false;
    double _scrollFrom = 0;
    double _scrollTo = 0;
    std::optional<qint64> _scrollStart;

    FrameClock::Id _tick = 0;
};

}  // namespace orlun
