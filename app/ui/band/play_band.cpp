/*
 * Swaps the player strip between two child layouts as its height crosses smallHeight, over a
 * background that fills it down to the last pixel row. The constructor checks what it was given,
 * builds the background and calls relayout, which runs again on each resize. Services and actions
 * are passed on to whichever child is built. The static layout functions work from look and size
 * alone, so callers can ask them without a widget.
 */
#include "ui/band/play_band.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "core/dual_text.h"
#include "playback/player.h"
#include "ui/animal_escape/animal_escape_link.h"
#include "ui/band/full_band.h"
#include "ui/band/small_band.h"
#include "ui/band/band_background.h"
#include "widgets/app_scope.h"
#include "widgets/or_palette.h"

namespace orlun {

PlayBand::PlayBand(PlayBandServices services, BandActions actions, std::function<void()> onDoubleTap,
                   QWidget* parent)
    : QWidget(parent), _s(std::move(services)), _actions(std::move(actions)), _onDoubleTap(std::move(onDoubleTap)) {
    // Checked on the members, since the parameters were moved from above; a throw here comes
    // before any child exists.
    if (!_s.app || !_s.app->player || !_s.app->settings || !_s.desktop || !_s.engine || !_s.nav ||
        !_s.sampleRateOf || !_s.intro || !_s.frames || !_s.clock) {
        throw std::invalid_argument("PlayBand: a required service is missing");
    }
    if (!_actions.complete() || !_onDoubleTap) throw std::invalid_argument("PlayBand: an action is missing");
    setObjectName(QStringLiteral("playBand"));
    _background = new BandBackground(this);
    _background->setObjectName(QStringLiteral("bandBackground"));
    // The background takes no clicks of its own: a double-click reaches the band.
    _background->setAttribute(Qt::WA_TransparentForMouseEvents);
    relayout();
}

PlayBand::~PlayBand() = default;

double PlayBand::widthFactor(const PlayerLook& look) noexcept {
    return look.kind == PlayerKind::modern ? 1.03 : 1.0;
}

double PlayBand::infoWidth(double width) noexcept {
    if (width < 1100) return 250;
    if (width < 1600) return 300;
    return 360;
}

double PlayBand::playerSize(const PlayerLook& look, double width, double height) noexcept {
    // Factor 1 in a band 1400 by 200: min(184, 420, 284) gives 184, so the height decides.
    return std::min({height - 16, width * 0.3 / widthFactor(look), 284.0});
}

std::optional<QRectF> PlayBand::animalSpot(const PlayerLook& look, double width, double height) noexcept {
    if (height <= smallHeight) return std::nullopt;
    const double p = playerSize(look, width, height);
    // Centres the box in the info column, past the player, its 12 px offset and an 18 px gap: 1400
    // by 300 with factor 1 gives 284 + 30 + 94 = 408.
    const double left = widthFactor(look) * p + 12 + 18 + (infoWidth(width) - 112) / 2;
    return QRectF(left, height - 62, 112, 56);
}

std::optional<BandDisc> PlayBand::discInBand(const PlayerLook& look, double width, double height) noexcept {
    if (height <= smallHeight) return std::nullopt;
    // The disc's numbers are for a player of side 400: at side 200, s is 0.5, the centre (102,
    // 111) and the diameter 158.
    const double s = playerSize(look, width, height) / 400;
    return BandDisc{QPointF(180 * s + 12, 206 * s + 8), 316 * s};
}

AnimalPlace PlayBand::animalPlace(const AnimalEscapeLink* link, bool bandHasAnimal) noexcept {
    if (link) return link->value();
    return bandHasAnimal ? AnimalPlace::band : AnimalPlace::record;
}

PlayerLook PlayBand::shownLook(PlayerLook look, AnimalPlace place) {
    if (place != AnimalPlace::record) look.animal.reset();
    return look;
}

QString PlayBand::pickASong() { return dt(QStringLiteral("曲を選んでください"), QStringLiteral("Pick a song")); }

void PlayBand::resizeEvent(QResizeEvent*) { relayout(); }

void PlayBand::relayout() {
    const double h = height();
    // One pixel short, so the border line from paintEvent stays uncovered.
    _background->setGeometry(0, 0, width(), std::max(0, height() - 1));
    if (isFull(h)) {
        // The other child is deleted first, so a pointer taken from fullBand or smallBand is stale
        // once the height crosses the limit. The new one needs show, as a child added to a visible
        // parent stays hidden.
        delete _small;
        _small = nullptr;
        if (!_full) {
            _full = new FullBand(_s, _actions, this);
            _full->show();
        }
        _full->setGeometry(rect());
    } else {
        delete _full;
        _full = nullptr;
        if (!_small) {
            _small = new SmallBand(_s, _actions, this);
            _small->show();
        }
        _small->setGeometry(rect());
    }
}

void PlayBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), OrPalette::of(this).border);
}

void PlayBand::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _onDoubleTap();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace orlun
