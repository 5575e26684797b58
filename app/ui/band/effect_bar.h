#pragma once
// EffectBar: the spectrum as a ring of 72 spokes (36 bands, mirrored left and right) for the
// ring picture-in-picture view. The levels come from SpectrumBands, which stops while the
// desktop asks for reduced motion (the ring then shows its resting spokes). The ring never
// asks for extended brightness; its HDR link only posts "barsHide" when it forgot what it
// sent. Thread: main thread; nothing here throws.

#include <QWidget>
#include <memory>
#include <optional>

#include "ui/animal_view/spectrum_stream.h"
#include "ui/band/radial_bars.h"

namespace orlun {

class AppSettings;
class ChannelHub;
class HdrLink;
class SpectrumBands;

class EffectBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandCount = 36;

    // `settings` (the tint) and `hub` (the "orlun/hdr" channel) may be null.
    EffectBar(SpectrumStream spectrum, bool active, AppSettings* settings, ChannelHub* hub,
              QWidget* parent = nullptr);
    ~EffectBar() override;

    // New values from the creator: a stream over the same source keeps listening.
    void update(const SpectrumStream& spectrum, bool active);

    SpectrumBands& bands() const noexcept { return *_bands; }
    // The bar colours and glow of the present theme and tint.
    RadialColors colors() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpectrumBands* _bands;
    AppSettings* _settings;
    std::unique_ptr<HdrLink> _hdr;
};

}  // namespace orlun
