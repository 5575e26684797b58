/*
 * Builds the controls of the low band and keeps their contents and positions in step with the
 * player and the width. The constructor creates the children once, connects player and settings
 * changes to rebuild and runs it a first time. rebuild refreshes texts, disc and play state and
 * ends in place, which a resize calls directly. Clicks go the other way: they start player
 * operations, and the display follows when the player reports a change.
 */
#include "ui/band/small_band.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "core/dual_text.h"
#include "desktop/desktop_adapter.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/band/band_icon.h"
#include "ui/band/band_tools.h"
#include "ui/band/band_volume.h"
#include "ui/band/cached_paint_effect.h"
#include "ui/band/repeat_btn.h"
#include "ui/band/shuffle_btn.h"
#include "ui/band/thin_seek.h"
#include "ui/nowplaying/mini_disc.h"
#include "ui/turntables/glass_play_button.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

constexpr double discSide = 52;
constexpr double rowGap = 18;
constexpr double seekTop = 50;

}  // namespace

SmallBand::SmallBand(const PlayBandServices& services, const BandActions& actions, QWidget* parent)
    : QWidget(parent), _s(services), _actions(actions) {
    setObjectName(QStringLiteral("smallBand"));
    Player& player = *_s.app->player;
    AppSettings& settings = *_s.app->settings;
    // A guarded pointer, null once the player is destroyed, so the click handlers that capture it
    // then do nothing.
    QPointer<Player> p(&player);

    _discBox = new QWidget(this);
    _discBox->setObjectName(QStringLiteral("bandDiscBox"));
    _discBox->setGeometry(14, 10, int(discSide), int(discSide));
    _discBox->setCursor(Qt::PointingHandCursor);
    // The box is a plain widget without a click signal, so eventFilter makes one from its mouse
    // events; the disc on top lets the mouse through to it.
    _discBox->installEventFilter(this);
    _disc = new MiniDisc(_s.app->library, std::nullopt, discSide, _discBox);
    _disc->setGeometry(0, 0, int(discSide), int(discSide));
    _disc->setAttribute(Qt::WA_TransparentForMouseEvents);

    _title = new ElidedLabel({}, ds(14).withWeight(700), [](const OrPalette& pal) { return pal.bandText; }, this);
    _title->setObjectName(QStringLiteral("bandTitle"));
    _artist = new ElidedLabel({}, ds(12), [](const OrPalette& pal) { return pal.bandTextDim; }, this);
    _artist->setObjectName(QStringLiteral("bandArtist"));

    _shuffle = new ShuffleBtn(player, settings, 16, this);
    _shuffle->setObjectName(QStringLiteral("bandShuffle"));
    _prev = new BandIcon(DeskIcons::prev(), {}, [p] { if (p) startDetached(p->previous()); }, 20,
                         std::nullopt, this);
    _prev->setObjectName(QStringLiteral("bandPrevious"));
    _play = new GlassPlayButton(player.isPlaying(), 40, &settings, this);
    _play->setObjectName(QStringLiteral("bandPlay"));
    CachedPaintEffect::forPlayButton(_play);
    connect(_play, &QAbstractButton::clicked, this, [p] { if (p) startDetached(p->toggle()); });
    _next = new BandIcon(DeskIcons::next(), {}, [p] { if (p) startDetached(p->next()); }, 20,
                         std::nullopt, this);
    _next->setObjectName(QStringLiteral("bandNext"));
    _repeat = new RepeatBtn(player, settings, 16, this);
    _repeat->setObjectName(QStringLiteral("bandRepeat"));
    // Sized here because place takes the row's widths and heights from these widgets.
    for (QWidget* w : std::initializer_list<QWidget*>{_shuffle, _prev, _next, _repeat}) w->resize(w->sizeHint());
    _seek = new ThinSeek(player, &settings, *_s.clock, this);
    _seek->setObjectName(QStringLiteral("bandThinSeek"));
    if (_s.desktop) {
        _volume = new BandVolume(*_s.desktop, &settings, 70, 17, this);
        _volume->setObjectName(QStringLiteral("bandVolume"));
    }
    _tools = makeBandTools(_actions, false, this);

    connect(&player, &Observable::changed, this, &SmallBand::rebuild);
    connect(&settings, &Observable::changed, this, &SmallBand::rebuild);
    rebuild();
}

SmallBand::~SmallBand() = default;

QString SmallBand::titleText() const { return _title->text(); }
QString SmallBand::artistText() const { return _artist->text(); }

void SmallBand::resizeEvent(QResizeEvent*) { place(); }

bool SmallBand::eventFilter(QObject* watched, QEvent* event) {
    // A click counts on release of the left button inside the box, so dragging off it before
    // letting go cancels it.
    if (watched == _discBox && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && _discBox->rect().contains(me->position().toPoint())) {
            QPointer<Player> p(_s.app->player);
            if (p) startDetached(p->toggle());
            return true;
        }
    }
    // Consumed, since a plain widget ignores a press and it would travel on to the parents.
    if (watched == _discBox && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

void SmallBand::rebuild() {
    Player& player = *_s.app->player;
    const TrackRef song = player.current();
    // Without a song the disc is hidden while its box stays, and the title falls back to the
    // prompt over an empty artist line.
    _disc->setVisible(bool(song));
    _disc->setTrack(song ? std::optional<Track>(*song) : std::nullopt);
    _title->setText(song ? song->title : PlayBand::pickASong());
    _artist->setText(song ? song->artist : QString());
    _prev->setLabel(dt(QStringLiteral("前の曲"), QStringLiteral("Previous")));
    _next->setLabel(dt(QStringLiteral("次の曲"), QStringLiteral("Next")));
    const QList<BandTool> tools = bandTools(_actions, false);
    // Labels are paired with the buttons by position, so bandTools must list the tools in the
    // order makeBandTools built them; the shorter list ends the loop.
    for (int i = 0; i < _tools.size() && i < tools.size(); ++i) _tools[i]->setLabel(tools[i].label);
    _play->setPlaying(player.isPlaying());
    place();
}

void SmallBand::place() {
    const double w = width();
    const double textW = std::min(0.24 * w, 280.0);
    const double titleH = std::ceil(ds(14).withWeight(700).lineHeight());
    const double artistH = std::ceil(ds(12).lineHeight());
    // A band 1000 wide gives 360 + 90 = 450, which puts the strip from 275 to 725.
    const double seekW = std::min(0.36 * w, 420.0) + 90;
    const QRectF seek((w - seekW) / 2, seekTop, seekW, ThinSeek::stripHeight);
    _title->setGeometry(QRectF(78, 13, textW, titleH).toAlignedRect());
    // In a narrow window the seek strip reaches under the artist's line: the line then ends
    // short of it.
    QRectF artist(78, 13 + titleH, textW, artistH);
    // At width 800 the artist would run to 78 + 192 = 270, but the strip starts at 211, so the
    // line ends at 203.
    if (artist.bottom() > seek.top()) artist.setRight(std::min(artist.right(), seek.left() - 8));
    _artist->setGeometry(artist.toAlignedRect());

    // The transport, one centred row at the top.
    const double play = _play->discSize();
    // The play button counts with its disc, not its widget size. This list and row below must keep
    // the same order, as x advances by the width at the same index.
    const QList<double> widths{double(_shuffle->width()), double(_prev->width()), play,
                               double(_next->width()), double(_repeat->width())};
    double rowW = rowGap * (widths.size() - 1);
    for (double wd : widths) rowW += wd;
    const double cy = 4 + play / 2;
    double x = (w - rowW) / 2;
    const QList<QWidget*> row{_shuffle, _prev, nullptr, _next, _repeat};
    for (int i = 0; i < row.size(); ++i) {
        if (row[i]) {
            row[i]->move(int(std::lround(x)), int(std::lround(cy - row[i]->height() / 2.0)));
        } else {
            // The null entry stands for the play button, which is placed by the centre of its
            // disc.
            _play->placeDisc(QPointF(x + play / 2, cy));
        }
        x += widths[i] + rowGap;
    }

    _seek->setGeometry(seek.toAlignedRect());

    // Volume and tools, ending 14 px from the right edge.
    const double volW = _volume ? _volume->width() + 14 : 0;
    const double toolsW = bandToolsWidth(_tools, false);
    const double rowH = std::max(_volume ? double(_volume->height()) : 0.0,
                                 _tools.isEmpty() ? 0.0 : double(_tools.first()->height()));
    // Counted back from the right edge: width 1000, tools 120 and a volume 100 wide (114 with its
    // gap) give 752, and the tools run from 866 to 986.
    const double left = w - 14 - toolsW - volW;
    // Both are centred on one line, with the taller of them starting at y = 24.
    const double by = 24 + rowH / 2;
    if (_volume) _volume->move(int(std::lround(left)), int(std::lround(by - _volume->height() / 2.0)));
    placeBandTools(_tools, false, left + volW, by);
}

}  // namespace orlun
