/*
 * Lays out the large play band and keeps it matched to the player, the settings, the disc intro
 * and the animal escape. Changes of size, song or settings end in rebuild(), which works out one
 * FullBandLayout, then updates, creates or deletes the child widgets to fit and stacks them last.
 * Intro changes take a shorter way through followIntro(), which touches the turntable alone. It,
 * placeInfo() and placeEscape() use the look and layout stored in the members, so rebuild() sets
 * those before calling them.
 */
#include "ui/band/full_band.h"

#include <QEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/async.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/animal_escape/animal_escape.h"
#include "ui/animal_escape/animal_escape_link.h"
#include "ui/animal_music/band_animal.h"
#include "ui/animal_view/spectrum_stream.h"
#include "ui/band/band_icon.h"
#include "ui/band/band_tools.h"
#include "ui/band/band_volume.h"
#include "ui/band/cached_paint_effect.h"
#include "ui/band/cover_flow.h"
#include "ui/band/label_line.h"
#include "ui/band/desk_meter.h"
#include "ui/band/repeat_btn.h"
#include "ui/band/shuffle_btn.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/seek_bar.h"
#include "ui/turntables/spin_turntable.h"
#include "ui/turntables/turntable.h"
#include "core/dual_text.h"
#include "desktop/desktop_adapter.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

constexpr QRgb defaultAnimalColor = 0xFF7FD6FF;
constexpr double volumeIconSize = 16;
// The least space between the volume and the tools in the bottom row.
constexpr double bottomRowSpace = 12;
// The info column ends this far above the band's lower edge, clear of the resizer's line.
constexpr double bottomMargin = 6;

TextStyle labelStyle() { return ds(11.5); }
TextStyle titleStyle(bool compact) { return ds(compact ? 18 : 22).withWeight(800).withHeight(1.3); }
TextStyle artistStyle() { return ds(13.5); }

QColor bandText(const OrPalette& p) { return p.bandText; }
QColor bandTextDim(const OrPalette& p) { return p.bandTextDim; }

}  // namespace

// Works from left to right: 12 px, the player, 18 px, the info column, 18 px, then the room left
// over. Say w = 1000, h = 160, k = 1, a player of 150 and an info width of 300: right is 498 and
// room 486, the cover flow ends at 124, and the meter starts at 128 with 56 bars. At a room of 120
// or less the flow and meter stay unset, which makes rebuild() remove them.
FullBandLayout FullBandLayout::of(const PlayerLook& look, double w, double h) {
    FullBandLayout l;
    l.k = PlayBand::widthFactor(look);
    l.player = PlayBand::playerSize(look, w, h);
    l.info = PlayBand::infoWidth(w);
    l.compact = PlayBand::isCompact(h);
    l.infoTopLeft = QPointF(12 + l.k * l.player + 18, l.compact ? 12 : 18);
    l.right = 12 + l.k * l.player + 18 + l.info + 18;
    l.room = w - 16 - l.right;
    if (l.room > 120) {
        l.coverFlow = QRectF(l.right, 8, l.room, h - 44);
        l.coverSize = h - 58;
        const double left = std::round(l.right + 0.1 * l.room);
        const double width = std::round(0.8 * l.room);
        l.meter = QRectF(left, h - 32, width, 24);
        l.meterBars = std::max(8, int(std::lround(0.8 * l.room / 7)));
    }
    l.animal = PlayBand::animalSpot(look, w, h);
    l.playSize = l.compact ? 46 : 56;
    // The volume slider gives way in a narrow info column, so the bottom row never runs
    // under the tools.
    const double fit = l.info - bandToolsWidth(true) - bottomRowSpace -
                       BandVolume::widthFor(0, volumeIconSize);
    l.sliderWidth = std::min(l.compact ? 64.0 : 96.0, std::floor(fit));
    return l;
}

FullBand::FullBand(const PlayBandServices& services, const BandActions& actions, QWidget* parent)
    : QWidget(parent), _s(services), _actions(actions) {
    setObjectName(QStringLiteral("fullBand"));
    Player& player = *_s.app->player;
    AppSettings& settings = *_s.app->settings;
    SpinTurntableServices ts;
    ts.player = &player;
    ts.engine = _s.engine;
    ts.settings = &settings;
    ts.nav = _s.nav;
    ts.sampleRateOf = _s.sampleRateOf;
    ts.library = _s.app->library;
    // The size and look given here are starting values; the rebuild() that ends the constructor
    // replaces them through followIntro().
    _turntable = new SpinTurntable(ts, 180, PlayerLook{}, SpinTurntableIntro{}, *_s.frames, this);
    _turntable->setObjectName(QStringLiteral("bandTurntable"));

    _label = new ElidedLabel({}, labelStyle(), bandTextDim, this);
    _label->setObjectName(QStringLiteral("bandLabel"));
    _title = new ElidedLabel({}, titleStyle(false), bandText, this);
    _title->setObjectName(QStringLiteral("bandTitle"));
    _artist = new ElidedLabel({}, artistStyle(), bandTextDim, this);
    _artist->setObjectName(QStringLiteral("bandArtist"));

    // The callbacks hold a QPointer, so once the player is destroyed they do nothing or answer 0
    // rather than touch freed memory.
    QPointer<Player> p(&player);
    SeekBar::Services seek{_s.frames, _s.clock, &settings, nullptr};
    _seek = new SeekBar(
        seek, [p] { return p ? p->position() : SeekBar::Duration{0}; }, player.duration(),
        [p](SeekBar::Duration at) { if (p) startDetached(p->seek(at)); }, player.isPlaying(), this);
    _seek->setObjectName(QStringLiteral("bandSeek"));

    _shuffle = new ShuffleBtn(player, settings, 18, this);
    _shuffle->setObjectName(QStringLiteral("bandShuffle"));
    _prev = new BandIcon(DeskIcons::prev(), {}, [p] { if (p) startDetached(p->previous()); }, 22,
                         std::nullopt, this);
    _prev->setObjectName(QStringLiteral("bandPrevious"));
    _next = new BandIcon(DeskIcons::next(), {}, [p] { if (p) startDetached(p->next()); }, 22,
                         std::nullopt, this);
    _next->setObjectName(QStringLiteral("bandNext"));
    _repeat = new RepeatBtn(player, settings, 18, this);
    _repeat->setObjectName(QStringLiteral("bandRepeat"));
    for (QWidget* w : std::initializer_list<QWidget*>{_shuffle, _prev, _next, _repeat}) w->resize(w->sizeHint());
    _tools = makeBandTools(_actions, true, this);

    connect(&player, &Observable::changed, this, &FullBand::rebuild);
    connect(&settings, &Observable::changed, this, &FullBand::rebuild);
    // The intro goes to followIntro() rather than rebuild(), so its changes do not lay out the
    // whole band again.
    connect(_s.intro, &Observable::changed, this, &FullBand::followIntro);
    if (_s.escape) connect(_s.escape, &Observable::changed, this, &FullBand::rebuild);
    // This first call also makes the play button and the volume, whose sizes come from the layout.
    rebuild();
}

FullBand::~FullBand() = default;

CoverFlow* FullBand::coverFlow() const noexcept { return _coverFlow; }
DeskMeter* FullBand::meter() const noexcept { return _meter; }
BandAnimal* FullBand::animal() const noexcept { return _animal; }

// isVisible() is also false while the band itself is not shown, so the text is empty then as well
// as in the compact band.
QString FullBand::labelText() const { return _label->isVisible() ? _label->text() : QString(); }
QString FullBand::titleText() const { return _title->text(); }
QString FullBand::artistText() const { return _artist->text(); }

void FullBand::resizeEvent(QResizeEvent*) { rebuild(); }

// Needs _shown and _layout to be current. The early phase lasts until the intro's time reaches
// landMs, and the disc is hidden for the modern player alone. The right cut counts from the
// player's square, so the square's own offset is taken off the column's edge.
void FullBand::followIntro() {
    const DiscIntro& intro = *_s.intro;
    SpinTurntableIntro in;
    in.earlyIntro = intro.running() && intro.ms() < DiscIntro::landMs;
    if (_shown.kind == PlayerKind::modern && intro.running()) in.discHidden = intro.hideDisc();
    in.drop = DiscIntroDrop{_s.intro, _shown, PlayBand::playerOffset, _layout.player, QSizeF(size())};
    in.introRunning = intro.running();
    _turntable->setInputs(_layout.player, _shown, in);
    _turntable->placeSquare(PlayBand::playerOffset);
    // The player's drawing reaches further right of its square than the gap to the info
    // column: it ends at the column's edge.
    _turntable->setRightCut(_layout.infoTopLeft.x() - PlayBand::playerOffset.x());
}

void FullBand::rebuild() {
    // If anything below leads back here, by a resize or a changed signal, the nested call is
    // dropped, so children are not replaced halfway through.
    if (_building) return;
    _building = true;
    Player& player = *_s.app->player;
    AppSettings& settings = *_s.app->settings;
    const double w = width();
    const double h = height();
    const bool dark = OrPalette::of(this).isDark;
    const bool hasAnimal = bandHasAnimal(settings, h);
    // The order matters: the animal's place needs hasAnimal, the shown look needs the place, and
    // the layout needs the shown look.
    _look = playerLookOf(settings, dark);
    _place = PlayBand::animalPlace(_s.escape, hasAnimal);
    _shown = PlayBand::shownLook(_look, _place);
    // Has to be read before the layout is replaced two lines down.
    const bool wasCompact = _layout.compact;
    const bool first = _play == nullptr;
    _layout = FullBandLayout::of(_shown, w, h);
    followIntro();

    // Texts.
    const TrackRef song = player.current();
    // The title's style and the button's size are passed when they are made, so crossing the
    // compact height makes both anew: title 22 to 18, button 56 to 46.
    if (first || wasCompact != _layout.compact) {
        delete _title;
        _title = new ElidedLabel({}, titleStyle(_layout.compact), bandText, this);
        _title->setObjectName(QStringLiteral("bandTitle"));
        // Qt does not show a child by itself when it is made after its parent became visible.
        _title->show();
        delete _play;
        _play = new GlassPlayButton(player.isPlaying(), _layout.playSize, &settings, this);
        _play->setObjectName(QStringLiteral("bandPlay"));
        CachedPaintEffect::forPlayButton(_play);
        QPointer<Player> p(&player);
        connect(_play, &QAbstractButton::clicked, this, [p] { if (p) startDetached(p->toggle()); });
        _play->show();
    }
    if (!_volume) {
        _volume = new BandVolume(*_s.desktop, &settings, _layout.sliderWidth, volumeIconSize, this);
        _volume->setObjectName(QStringLiteral("bandVolume"));
        _volume->show();
    } else if (_volume->sliderWidth() != _layout.sliderWidth) {
        _volume->setSliderWidth(_layout.sliderWidth);
    }
    _label->setVisible(!_layout.compact);
    _label->setText(labelLineOf(player));
    _title->setText(song ? song->title : PlayBand::pickASong());
    _artist->setText(song ? song->artist : QString());
    _prev->setLabel(dt(QStringLiteral("前の曲"), QStringLiteral("Previous")));
    _next->setLabel(dt(QStringLiteral("次の曲"), QStringLiteral("Next")));
    const QList<BandTool> tools = bandTools(_actions, true);
    // The labels are asked for again on each rebuild; the double bound guards against lists of
    // different length.
    for (int i = 0; i < _tools.size() && i < tools.size(); ++i) _tools[i]->setLabel(tools[i].label);
    _seek->setValues(player.duration(), player.isPlaying());
    _play->setPlaying(player.isPlaying());
    // Has to wait until the play button and volume exist, since their sizes go into the column.
    placeInfo();

    // The cover flow and the level meter, when there is room.
    if (_layout.coverFlow) {
        // Made when there is room and made again after a deletion; a new flow centres on the
        // current song with no glide.
        if (!_coverFlow) {
            _coverFlow = new CoverFlow(player, _s.app->library, _layout.coverSize, true, this);
            _coverFlow->setObjectName(QStringLiteral("bandCoverFlow"));
            _coverFlow->show();
        }
        _coverFlow->setCoverSize(_layout.coverSize);
        _coverFlow->setGeometry(_layout.coverFlow->toRect());
        const SpectrumStream fft = SpectrumStream::of(&player, &Player::fft);
        if (!_meter) {
            _meter = new DeskMeter(fft, settings.glowColor(), player.isPlaying(), _layout.meterBars, this);
            _meter->setObjectName(QStringLiteral("bandMeter"));
            _meter->show();
        } else {
            _meter->update(fft, settings.glowColor(), player.isPlaying(), _layout.meterBars);
        }
        // FullBandLayout::of() sets the meter together with the cover flow, so the test on
        // coverFlow covers this access too.
        _meter->setGeometry(_layout.meter->toRect());
    } else {
        delete _coverFlow;
        delete _meter;
    }

    // The band's own animal.
    const bool animalHere = _look.animal && !_look.animal->isEmpty() && _place == AnimalPlace::band &&
                            _layout.animal && settings.shownAnimal();
    // The test includes _layout.animal and shownAnimal(), which is why both can be dereferenced
    // below.
    if (animalHere) {
        const QColor color = settings.glowColor().value_or(QColor::fromRgba(defaultAnimalColor));
        if (!_animal) {
            _animal = new BandAnimal(*_s.app, *settings.shownAnimal(), color, this);
            _animal->setObjectName(QStringLiteral("bandAnimal"));
            _animal->show();
        } else {
            _animal->setConfig(*settings.shownAnimal(), color);
        }
        _animal->setGeometry(_layout.animal->toRect());
    } else {
        delete _animal;
    }
    placeEscape(hasAnimal);
    // Qt puts a newly made child above its siblings, so the order is set again once the children
    // are in place.
    restack();
    _building = false;
}

void FullBand::placeInfo() {
    const QPointF tl = _layout.infoTopLeft;
    const double iw = _layout.info;
    const bool c = _layout.compact;
    // The compact band hides the label line, so it takes no height here, and the gap under it is 0
    // too.
    const double labelH = c ? 0 : std::ceil(labelStyle().lineHeight());
    const double titleH = std::ceil(titleStyle(c).lineHeight());
    const double artistH = std::ceil(artistStyle().lineHeight());
    const double seekH = _seek->sizeHint().height();
    const double rowH = _layout.playSize;
    const double volH = _volume ? _volume->height() : 0;
    const double toolH = _tools.isEmpty() ? 0 : _tools.first()->height();
    const double bottomH = std::max(volH, toolH);
    // The gaps under the label line, the artist, the seek bar and the transport.
    const std::array<double, 4> natural{c ? 0.0 : 2.0, c ? 2.0 : 8.0, c ? 0.0 : 2.0, c ? 2.0 : 8.0};
    // A band only a little above the compact height has no room for the whole column: the
    // gaps, then the top margin, give way so the bottom row stays clear of the lower edge.
    const double content = labelH + titleH + artistH + seekH + rowH + bottomH;
    const double room = height() - bottomMargin - content;
    const double gapsH = natural[0] + natural[1] + natural[2] + natural[3];
    // With a height of 170, a content of 140 and a top margin of 18, room is 24. That leaves 6 for
    // gaps that want 20, so squeeze is 0.3 and the gaps become 0, 2, 0 and 2.
    const double squeeze = gapsH > 0 ? std::clamp((room - tl.y()) / gapsH, 0.0, 1.0) : 1.0;
    std::array<double, 4> gap{};
    for (size_t i = 0; i < gap.size(); ++i) gap[i] = std::floor(natural[i] * squeeze);
    // The margin shrinks once the gaps are gone: a content of 150 in the same band leaves a room
    // of 14, so the column starts at 14. It does not start above 0.
    const double top = std::clamp(room - (gap[0] + gap[1] + gap[2] + gap[3]), 0.0, tl.y());

    double y = top;
    auto place = [&](QWidget* wdg, double height) {
        // toAlignedRect() grows a fractional rectangle to whole pixels, while y moves on by the
        // exact height, so rounding does not add up.
        wdg->setGeometry(QRectF(tl.x(), y, iw, height).toAlignedRect());
        y += height;
    };
    if (!c) {
        place(_label, labelH);
        y += gap[0];
    }
    place(_title, titleH);
    place(_artist, artistH);
    y += gap[1];
    place(_seek, seekH);
    y += gap[2];

    // Transport: spread to both ends, 4 px in from each.
    const double left = tl.x() + 4;
    const double inner = iw - 8;
    const QList<double> widths{double(_shuffle->width()), double(_prev->width()), _layout.playSize,
                               double(_next->width()), double(_repeat->width())};
    double sum = 0;
    for (double wd : widths) sum += wd;
    // A column of 300 has an inner width of 292; items totalling 180 leave 112, or 28 for each of
    // the 4 gaps. Items wider than the inner width stand edge to edge instead of overlapping.
    const double space = std::max(0.0, (inner - sum) / (widths.size() - 1));
    const double cy = y + rowH / 2;
    double x = left;
    // The null entry marks the play button's turn: it is placed by the centre of its disc, the
    // others by their top left corner.
    QList<QWidget*> row{_shuffle, _prev, nullptr, _next, _repeat};
    for (int i = 0; i < row.size(); ++i) {
        if (row[i]) {
            row[i]->move(int(std::lround(x)), int(std::lround(cy - row[i]->height() / 2.0)));
        } else {
            _play->placeDisc(QPointF(x + widths[i] / 2, cy));
        }
        x += widths[i] + space;
    }
    y += rowH + gap[3];

    // Volume at the left, the tools at the right.
    const double by = y + bottomH / 2;
    // bottomH is the taller of the two heights, so centring both groups on `by` keeps them inside
    // the row.
    if (_volume) _volume->move(int(std::lround(tl.x())), int(std::lround(by - volH / 2)));
    placeBandTools(_tools, true, tl.x() + iw - bandToolsWidth(_tools, true), by);
}

// raise() puts a widget on top of its siblings, so the calls run from lowest to highest, with the
// escape last and above the rest.
void FullBand::restack() {
    // From the bottom: record player, info column, animal, cover flow, level meter.
    _turntable->lower();
    for (QWidget* w : std::initializer_list<QWidget*>{_label, _title, _artist, _seek, _shuffle, _prev, _play,
                                                      _next, _repeat, _volume}) {
        if (w) w->raise();
    }
    for (BandIcon* t : _tools) t->raise();
    if (_animal) _animal->raise();
    if (_coverFlow) _coverFlow->raise();
    if (_meter) _meter->raise();
    if (_escape) _escape->raise();
}

// Keeps one AnimalEscape while there is a link, a non-empty animal in the look and a shown kind.
// _place is not part of the test, so the widget stays when the place changes.
void FullBand::placeEscape(bool hasAnimal) {
    AppSettings& settings = *_s.app->settings;
    const bool wanted = _s.escape && _look.animal && !_look.animal->isEmpty() && settings.shownAnimal();
    if (!wanted) {
        delete _escape;
        return;
    }
    AnimalEscapeOptions o;
    o.link = _s.escape;
    o.animalInBand = hasAnimal;
    if (const auto spot = Turntable::animalSpot(_look, _layout.player)) o.recordSpot = spot->shift();
    if (_layout.animal) {
        const QRectF r = *_layout.animal;
        // The spot is the middle of the rectangle's lower edge: one at (10, 20) of 60 x 80 gives
        // the point (40, 100) and the height 80.
        o.bandSpot = AnimalSpot{QPointF(r.center().x(), r.bottom()), r.height(), 0};
    }
    o.kindId = *settings.shownAnimal();
    o.color = settings.glowColor().value_or(QColor::fromRgba(defaultAnimalColor));
    if (!_escape) {
        _escape = new AnimalEscape(std::move(o), this);
        _escape->setObjectName(QStringLiteral("animalEscape"));
        _escape->show();
    } else {
        _escape->setOptions(std::move(o));
    }
}

}  // namespace orlun
