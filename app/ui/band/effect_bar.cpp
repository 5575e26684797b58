/*
 * Draws the ring from the levels SpectrumBands holds; each change of them repaints the ring and
 * makes a request on the HDR link.
 */
#include "ui/band/effect_bar.h"

#include <QPainter>

#include <QPointer>

#include "core/channel_hub.h"
#include "settings/app_settings.h"
#include "ui/band/spectrum_bands.h"
#include "ui/nowplaying/hdr_link.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {
const QString barsHide = QStringLiteral("barsHide");
}

EffectBar::EffectBar(SpectrumStream spectrum, bool active, AppSettings* settings, ChannelHub* hub,
                     QWidget* parent)
    : QWidget(parent),
      _bands(new SpectrumBands(bandCount, SpectrumBands::Gate::reducedMotion, this)),
      _settings(settings) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The callback may run after the hub is gone; a QPointer then gives null instead of a dangling
    // pointer.
    QPointer<ChannelHub> channel(hub);
    _hdr = std::make_unique<HdrLink>(
        FrameClock::shared(),
        [channel]() -> QCoro::Task<> { return HdrLink::post(channel.data(), barsHide); },
        []() -> std::optional<HdrSend> { return std::nullopt; });
    _bands->setStream(spectrum);
    _bands->setActive(active);
    connect(_bands, &SpectrumBands::levelsChanged, this, [this] {
        QWidget::update();
        _hdr->request();
    });
}

// Defined here, where HdrLink is a complete type, because unique_ptr needs that to delete it.
EffectBar::~EffectBar() = default;

void EffectBar::update(const SpectrumStream& spectrum, bool active) {
    _bands->setStream(spectrum);
    _bands->setActive(active);
    // Qualified because EffectBar::update hides the QWidget method of that name.
    QWidget::update();
}

RadialColors EffectBar::colors() const {
    const OrPalette& pal = OrPalette::of(this);
    // Without settings there is no tint to pass, just the palette's colours and glow.
    return RadialColors::of(pal.effectColors, pal.effectGlow,
                            _settings ? _settings->glowColor() : std::nullopt);
}

void EffectBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    RadialBarsPainter{_bands->analysis().level(), colors(), OrPalette::of(this).isDark}.paint(
        p, QSizeF(size()));
}

}  // namespace orlun
