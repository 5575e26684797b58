/*
 * Lays a spectrum ring and a running animal over the same padded square and keeps both fed from
 * the player and the settings. Changes in either object arrive at follow, which updates the ring
 * and then calls place; a resize goes to place directly. place recomputes geometry and passes the
 * animal its complete inputs, so there is one route by which the animal's kind, colour and radius
 * change.
 */
#include "ui/mini_view/ring_pip_view.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "playback/player.h"
#include "settings/app_settings.h"
#include "ui/animal_view/spectrum_stream.h"
#include "ui/animals/animal_kind.h"
#include "ui/band/effect_bar.h"
#include "ui/turntables/ring_animal.h"
#include "widgets/or_palette.h"

namespace orlun {

RingPipView::RingPipView(QString fallbackAnimal, Player* player, AppSettings* settings, bool dark,
                         ChannelHub* hub, QWidget* parent)
    : QWidget(parent), _fallback(std::move(fallbackAnimal)), _player(player), _settings(settings),
      _dark(dark) {
    if (!player || !settings) throw std::invalid_argument("RingPipView needs the player and the settings");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The bar is created before the animal, since Qt stacks later siblings on top and the animal
    // has to appear above the ring.
    _bar = new EffectBar(SpectrumStream::of(player, &Player::fft), player->isPlaying(), settings, hub, this);
    // The radius 0 is a start value; place() at the end of the constructor sets the real one.
    _animal = new RingAnimal(animal(), player->isPlaying(), ringColor(settings->glowColor(), dark), 0,
                             player, this);
    connect(player, &Observable::changed, this, &RingPipView::follow);
    connect(settings, &Observable::changed, this, &RingPipView::follow);
    place();
}

RingPipView::~RingPipView() = default;

QString RingPipView::randomAnimal() {
    const auto kinds = animalKinds();
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    // bounded excludes its upper limit, so the index stays within the list.
    return kinds[random.bounded(quint32(kinds.size()))].id;
}

QColor RingPipView::ringColor(std::optional<QColor> glow, bool dark) noexcept {
    if (!glow) return argb(dark ? 0xFF7FD6FF : 0xFF4F9BFF);
    // Each channel moves 45 % of its distance to 255: 0 becomes 115, 100 becomes 170, and 255
    // stays. The alpha is kept as it was.
    const auto mix = [](int c) { return int(std::lround(c + (255 - c) * 0.45)); };
    return QColor(mix(glow->red()), mix(glow->green()), mix(glow->blue()), glow->alpha());
}

QString RingPipView::animal() const {
    std::optional<QString> shown = _settings ? _settings->shownAnimal() : std::nullopt;
    return shown.value_or(_fallback);
}

void RingPipView::setDark(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    follow();
}

void RingPipView::follow() {
    // The QPointers turn null when the player or the settings are destroyed; the view then keeps
    // what it last showed.
    if (!_player || !_settings) return;
    const bool playing = _player->isPlaying();
    _bar->update(SpectrumStream::of(_player.data(), &Player::fft), playing);
    place();
}

void RingPipView::place() {
    // The view stands for a 400 by 400 box scaled to its shorter side.
    const double k = std::min(width(), height()) / 400.0;
    // In a 200 by 300 view k is 0.5, so 10 px go on each side and 180 by 280 remain. The animal's
    // radius is then (180 / 2 - 6) * 0.55 = 46.2.
    const QRectF inner = QRectF(rect()).adjusted(padding * k, padding * k, -padding * k, -padding * k);
    const QRect area = inner.toRect();
    _bar->setGeometry(area);
    _animal->setGeometry(area);
    const double shorter = std::max(0.0, std::min(inner.width(), inner.height()));
    // A resize can still arrive after the player or settings are gone, so both are tested here as
    // well.
    const bool playing = _player && _player->isPlaying();
    const std::optional<QColor> glow = _settings ? _settings->glowColor() : std::nullopt;
    _animal->setInputs(animal(), playing, ringColor(glow, _dark), animalRadius(shorter), _player.data());
}

void RingPipView::resizeEvent(QResizeEvent*) { place(); }

}  // namespace orlun
