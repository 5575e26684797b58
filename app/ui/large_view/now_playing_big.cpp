/*
 * Builds the child widgets in the constructor and from then on pushes the state of the player and
 * the settings into them through rebuild(), which runs on their change signals and on a resize.
 * rebuild() computes the layout first, then placeTexts() stacks the column from top to bottom and
 * calls placeTransport() and placeLyrics(). The cover flow and the lyrics card are the exceptions:
 * they are created and deleted as the size and the song require, so their pointers can be null.
 */
#include "ui/large_view/now_playing_big.h"

#include <cmath>
#include <stdexcept>

#include "core/async.h"
#include "core/dual_text.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/animal_view/spectrum_stream.h"
#include "ui/band/band_icon.h"
#include "ui/band/cover_flow.h"
#include "ui/band/desk_meter.h"
#include "ui/band/repeat_btn.h"
#include "ui/band/shuffle_btn.h"
#include "ui/large_view/close_chip.h"
#include "ui/band/label_line.h"
#include "ui/nowplaying/lyrics_panel.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/now_playing_background.h"
#include "ui/turntables/seek_bar.h"
#include "widgets/desk_icons.h"
#include "widgets/elided_label.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

constexpr double kShuffle = 20;
constexpr double kSkip = 26;
constexpr double kPlay = 72;
constexpr double kTransportGap = 34;
constexpr double kMeterH = 40;
constexpr double kLyricsHeadH = 20;

TextStyle labelStyle() { return ds(12); }
TextStyle titleStyle() { return ds(30).withWeight(800).withHeight(1.35); }
TextStyle artistStyle() { return ds(16); }

QColor inkText(const OrPalette& p) { return p.text; }
QColor inkDim(const OrPalette& p) { return p.textDim; }

// Negative sizes, which a very small view can produce, become 0 before the rectangle is rounded to
// whole pixels.
void place(QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(QRectF(x, y, std::max(0.0, width), std::max(0.0, height)).toRect());
}

// The side of a band icon's box (the icon plus its padding).
double boxOf(QWidget* w) { return w->sizeHint().width(); }

}  // namespace

NowPlayingBig::NowPlayingBig(NowPlayingBigServices services, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _s(std::move(services)), _onClose(std::move(onClose)) {
    // Checked before the first child is made, because the lines below dereference these pointers.
    // The hub is not checked since it may be null.
    if (!_s.turntable.player || !_s.turntable.settings || !_s.lyrics || !_s.clock || !_s.frames) {
        throw std::invalid_argument("NowPlayingBig needs the player, the settings, the lyrics, a clock and frames");
    }
    setObjectName(QStringLiteral("nowPlayingBig"));
    setAttribute(Qt::WA_StyledBackground, false);
    Player* player = _s.turntable.player;
    AppSettings* settings = _s.turntable.settings;

    _bg = new NowPlayingBackground(this);
    // The side of 420 and the dark look are starting values; rebuild() replaces them with those
    // for the real size and palette.
    _turntable = new SpinTurntable(_s.turntable, 420, playerLookOf(*settings, true), SpinTurntableIntro{},
                                   *_s.frames, this);
    _label = new ElidedLabel({}, labelStyle(), inkDim, this);
    _title = new ElidedLabel({}, titleStyle(), inkText, this);
    _artist = new ElidedLabel({}, artistStyle(), inkDim, this);
    _meter = new DeskMeter(SpectrumStream::of(player, &Player::fft), settings->glowColor(), player->isPlaying(), 8, this);
    // Becomes null when the player is destroyed, which turns the callbacks below into no-ops
    // instead of calls through a dangling pointer.
    QPointer<Player> p(player);
    _seek = new SeekBar(
        SeekBar::Services{_s.frames, _s.clock, settings, _s.hub},
        [p] { return p ? p->position() : SeekBar::Duration{0}; }, player->duration(),
        [p](SeekBar::Duration at) { if (p) startDetached(p->seek(at)); }, player->isPlaying(), this);
    _shuffle = new ShuffleBtn(*player, *settings, kShuffle, this);
    _prev = new BandIcon(DeskIcons::prev(), dt(QStringLiteral("前の曲"), QStringLiteral("Previous")),
                         [p] { if (p) startDetached(p->previous()); }, kSkip, std::nullopt, this);
    _play = new GlassPlayButton(player->isPlaying(), kPlay, settings, this);
    connect(_play, &QAbstractButton::clicked, this, [p] { if (p) startDetached(p->toggle()); });
    _next = new BandIcon(DeskIcons::next(), dt(QStringLiteral("次の曲"), QStringLiteral("Next")),
                         [p] { if (p) startDetached(p->next()); }, kSkip, std::nullopt, this);
    _repeat = new RepeatBtn(*player, *settings, kShuffle, this);
    _lyricsIcon = new OrIcon(DeskIcons::lyr(), 14, OrPalette::of(this).textDim, false, this);
    _lyricsHead = new ElidedLabel(lyricsText(), labelStyle(), inkDim, this);
    QPointer<NowPlayingBig> self(this);
    _chip = new CloseChip([self] { if (self && self->_onClose) self->_onClose(); }, this);

    connect(player, &Observable::changed, this, [this] { rebuild(); });
    connect(settings, &Observable::changed, this, [this] { rebuild(); });
    // Must stay last: rebuild() uses all the widgets made above, the chip included.
    rebuild();
}

NowPlayingBig::~NowPlayingBig() = default;

QString NowPlayingBig::pickText() { return dt(QStringLiteral("曲を選んでください"), QStringLiteral("Pick a song")); }

QString NowPlayingBig::lyricsText() { return dt(QStringLiteral("歌詞"), QStringLiteral("Lyrics")); }

QString NowPlayingBig::labelText() const { return _label->text(); }
QString NowPlayingBig::titleText() const { return _title->text(); }
QString NowPlayingBig::artistText() const { return _artist->text(); }

void NowPlayingBig::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void NowPlayingBig::rebuild() {
    if (width() <= 0 || height() <= 0) return;
    Player& player = *_s.turntable.player;
    AppSettings& settings = *_s.turntable.settings;
    const OrPalette& pal = OrPalette::of(this);
    const PlayerLook look = playerLookOf(settings, pal.isDark);
    // Comes before the widget updates because they and the place functions read _layout.
    _layout = LargeViewLayout::of(width(), height(), look.kind);

    _bg->setGeometry(rect());
    _turntable->setInputs(_layout.player, look, SpinTurntableIntro{});
    _turntable->placeSquare(_layout.playerSquare.topLeft());

    const TrackRef current = player.current();
    _label->setText(labelLineOf(player));
    _title->setText(current ? current->title : pickText());
    _artist->setText(current ? current->artist : QString());
    // The number of bars follows the width of the texts column, so it is worked out again on a
    // resize.
    _meter->update(SpectrumStream::of(&player, &Player::fft), settings.glowColor(), player.isPlaying(),
                   DeskMeter::barsFor(_layout.textWidth));
    _seek->setValues(player.duration(), player.isPlaying());
    _play->setPlaying(player.isPlaying());
    _lyricsIcon->setColor(pal.textDim);
    placeTexts();

    _chip->resize(_chip->sizeHint());
    _chip->move(QPointF(width() - 18 - _chip->width(), 12).toPoint());
    // A lyrics card created in placeTexts() is a newer sibling and would lie above the chip, so
    // the chip is raised again after it.
    _chip->raise();
}

void NowPlayingBig::placeTexts() {
    const LargeViewLayout& l = _layout;
    Player& player = *_s.turntable.player;
    const bool hasSong = player.current() != nullptr;
    const double coverBox = l.showsCoverFlow() ? l.cover + 20 : 0;
    const double labelH = labelStyle().lineHeight();
    const double titleH = titleStyle().lineHeight();
    const double artistH = artistStyle().lineHeight();
    const double seekH = _seek->sizeHint().height();
    // The sum of the steps that y takes below; a changed gap must be changed in both places or the
    // group is no longer centred. In a wide view without covers the fixed parts are 14 + 12 + 40 +
    // 10 + 8 + 72 = 156, to which three line heights and the seek bar are added.
    const double group = coverBox + (l.wide ? 14 : 30) + labelH + titleH + artistH + 12 + kMeterH + 10 + seekH + 8 + kPlay;
    const bool lyricsBelow = !l.wide && hasSong;
    // With lyrics below, the group starts at the top so that the rest of the column is left for
    // the card; otherwise it is centred vertically.
    double y = lyricsBelow ? l.texts.top() : l.texts.top() + (l.texts.height() - group) / 2;
    const double x = l.textLeft;
    const double F = l.textWidth;

    if (l.showsCoverFlow()) {
        if (!_coverFlow) {
            _coverFlow = new CoverFlow(player, _s.turntable.library, l.cover, false, this);
            _coverFlow->stackUnder(_label);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            _coverFlow->show();
        }
        _coverFlow->setCoverSize(l.cover);
        place(_coverFlow, x, y, F, l.cover + 20);
        y += coverBox;
    } else if (_coverFlow) {
        delete _coverFlow;
        // Cleared so that coverFlow() reports null and the next view with room for covers creates
        // a new one.
        _coverFlow = nullptr;
    }
    y += l.wide ? 14 : 30;
    place(_label, x, y, F, labelH);
    y += labelH;
    place(_title, x, y, F, titleH);
    y += titleH;
    place(_artist, x, y, F, artistH);
    y += artistH + 12;
    place(_meter, x, y, F, kMeterH);
    y += kMeterH + 10;
    place(_seek, x, y, F, seekH);
    y += seekH + 8;
    placeTransport(y);
    y += kPlay;

    if (lyricsBelow) {
        y += 14;
        placeLyrics(QRectF(x, y, F, std::max(0.0, l.texts.bottom() - y)), 14);
        _lyricsIcon->hide();
        _lyricsHead->hide();
    } else if (l.wide && hasSong) {
        const QRectF col = l.lyrics;
        // The card is square, and 28 is the heading (20) plus the gap below it (8). For the 304 x
        // 724 column of a 1200 x 800 view with k = 1 the side is min(304, 696) = 304 and top is 56
        // + (724 - 332) / 2 = 252.
        const double side = std::max(0.0, std::min(col.width(), col.height() - 28));
        const double top = col.top() + (col.height() - (kLyricsHeadH + 8 + side)) / 2;
        // Rounded up with one pixel to spare, so that rounding in place() does not make the label
        // too narrow for its text.
        const double textW = std::ceil(textWidth(lyricsText(), labelStyle())) + 1;
        const double rowW = 14 + 6 + textW;
        const double rowX = col.left() + (col.width() - rowW) / 2;
        place(_lyricsIcon, rowX, top + (kLyricsHeadH - 14) / 2, 14, 14);
        // 20 is the icon (14) plus the gap after it (6), as in rowW.
        place(_lyricsHead, rowX + 20, top, textW, kLyricsHeadH);
        _lyricsIcon->show();
        _lyricsHead->show();
        placeLyrics(QRectF(col.left(), top + kLyricsHeadH + 8, col.width(), side), 16);
    } else {
        // Reached only without a song; the empty area makes placeLyrics() delete the card.
        placeLyrics({}, 0);
        _lyricsIcon->hide();
        _lyricsHead->hide();
    }
}

// Centres the five controls in the texts column, with their middles on the middle of the play
// disc. `top` is the top edge of that disc.
void NowPlayingBig::placeTransport(double top) {
    const double shuffle = boxOf(_shuffle);
    const double skip = boxOf(_prev);
    // The row is symmetric: repeat takes the box size measured on shuffle, and next the one
    // measured on prev, as each pair is built with the same icon size. A different size for one of
    // them needs its own measurement here.
    const double rowW = 2 * shuffle + 2 * skip + kPlay + 4 * kTransportGap;
    double x = _layout.textLeft + (_layout.textWidth - rowW) / 2;
    const double mid = top + kPlay / 2;
    place(_shuffle, x, mid - shuffle / 2, shuffle, shuffle);
    x += shuffle + kTransportGap;
    place(_prev, x, mid - skip / 2, skip, skip);
    x += skip + kTransportGap;
    // placeDisc() is given the centre of the disc, not its top left corner as place() is.
    _play->placeDisc(QPointF(x + kPlay / 2, mid));
    x += kPlay + kTransportGap;
    place(_next, x, mid - skip / 2, skip, skip);
    x += skip + kTransportGap;
    place(_repeat, x, mid - shuffle / 2, shuffle, shuffle);
}

// Shows the current song's card as the largest whole-pixel square that fits `area`, centred in it.
// Without a song or room the card is deleted, and the key is cleared with it.
void NowPlayingBig::placeLyrics(const QRectF& area, double radius) {
    const TrackRef current = _s.turntable.player->current();
    const double side = std::floor(std::min(area.width(), area.height()));
    if (!current || side <= 0) {
        delete _lyrics;
        _lyrics = nullptr;
        _lyricsKey.clear();
        return;
    }
    // Keyed by the song (and the column it sits in): a new song gets a fresh card.
    const QString key = QStringLiteral("big-") + QString::number(current->id) + (radius == 16 ? u'w' : u'n');
    if (key != _lyricsKey || !_lyrics) {
        delete _lyrics;
        _lyrics = new LyricsPanel(
            LyricsPanelServices{_s.turntable.player, _s.lyrics, _s.turntable.library}, *current, side, radius, this,
            *_s.frames);
        _lyricsKey = key;
        _lyrics->show();
    }
    // A card that is kept only gets its new size and place, so a resize within the same column
    // does not recreate it.
    _lyrics->setCardSize(side);
    _lyrics->move(QPointF(area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2).toPoint());
}

}  // namespace orlun
