#pragma once
// DeskMeter: the horizontal level meter of the play band and the large now-playing view.
// It follows a spectrum stream through SpectrumBands (half as many bands as bars) and
// repaints only when a band moved. Thread: main thread; nothing here throws.

#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/animal_view/spectrum_stream.h"
#include "ui/band/meter_glow.h"

namespace orlun {

class SpectrumBands;

class DeskMeter : public QWidget {
    Q_OBJECT
public:
    // `color` none: the palette's meter colours. `bars` below 1 count as 1 (nothing drawn).
    DeskMeter(SpectrumStream spectrum, std::optional<QColor> color, bool active, int bars,
              QWidget* parent = nullptr);

    // New values from the band: a stream over the same source keeps listening; a new bar
    // count restarts the levels from 0.
    void update(const SpectrumStream& spectrum, std::optional<QColor> color, bool active, int bars);

    // Bars every 7 px, never fewer than 8: max(round(width / 7), 8).
    static int barsFor(double width) noexcept;
    int bars() const noexcept { return _bars; }
    SpectrumBands& bands() const noexcept { return *_bands; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpectrumBands* _bands;
    std::optional<QColor> _color;
    int _bars;
    MeterGlow _glow;  // the bars' layer and glow, kept between frames
};

}  // namespace orlun
