/*
 * Feeds a spectrum stream into SpectrumBands and repaints the bars when its levels change.
 */
#include "ui/band/desk_meter.h"

#include <QPainter>
#include <cmath>

#include "ui/band/meter_painter.h"
#include "ui/band/spectrum_bands.h"
#include "widgets/or_palette.h"

namespace orlun {

// The band count is rounded up, so 9 bars need 5 bands. It is worked out from the parameter
// because _bars is initialised after _bands.
DeskMeter::DeskMeter(SpectrumStream spectrum, std::optional<QColor> color, bool active, int bars,
                     QWidget* parent)
    : QWidget(parent),
      _bands(new SpectrumBands((std::max(bars, 1) + 1) / 2, SpectrumBands::Gate::any, this)),
      _color(color),
      _bars(std::max(bars, 1)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _bands->setStream(spectrum);
    _bands->setActive(active);
    connect(_bands, &SpectrumBands::levelsChanged, this, qOverload<>(&QWidget::update));
}

int DeskMeter::barsFor(double width) noexcept {
    // A width of 300 gives 43 bars; 40 would give 6 and is raised to 8.
    return std::max(int(std::lround(width / 7)), 8);
}

void DeskMeter::update(const SpectrumStream& spectrum, std::optional<QColor> color, bool active,
                       int bars) {
    bars = std::max(bars, 1);
    // A new stream or active state asks for no repaint here, since changed levels arrive through
    // levelsChanged.
    const bool repaint = color != _color || bars != _bars;
    _color = color;
    _bars = bars;
    _bands->setStream(spectrum);
    _bands->setBands((bars + 1) / 2);
    _bands->setActive(active);
    if (repaint) QWidget::update();
}

void DeskMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    MeterPainter{_bars, _bands->analysis().level(), OrPalette::of(this).isDark, _color}.paint(
        p, QSizeF(size()), _glow);
}

}  // namespace orlun
