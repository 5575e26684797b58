#pragma once
// ModernLcd: the modern player's dot-matrix display on its lid. It keeps the display's clock
// (frames of the FrameClock), decides when the lit dots must be redrawn (a new second, play
// state, loading dot or test pattern, and the level bars at most every 66 ms), flashes the
// all-lit test pattern for 120 ms when loading ends, and paints the panel, the unlit grid and
// the lit dots into a painter in design coordinates. The dot grid's scale is measured from
// the painter at each paint (its whole transform, the lid's tilt included, times the device
// pixel ratio), so the dots stay on whole device pixels at any size.
// The clock runs only while something can change (playing, loading or a test pattern
// showing) and the window is visible; an idle display costs no frames.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

#include "settings/setting_enums.h"
#include "ui/turntables/lcd_content.h"
#include "ui/turntables/lcd_geom.h"

class QPainter;

namespace orlun {

class FrameClock;

class ModernLcd : public QObject {
    Q_OBJECT
public:
    // The playback position in milliseconds, read at each frame.
    using Position = std::function<qint64()>;

    struct Config {
        LcdColor color = LcdColor::warm;
        bool playing = false;
        bool loading = false;
        Position position;  // none counts as 0
    };

    static constexpr qint64 barFrameMs = 66;
    static constexpr qint64 flashMs = 120;

    // `frames` must outlive the display.
    ModernLcd(Config config, FrameClock& frames, QObject* parent = nullptr);
    ~ModernLcd() override;

    // A new configuration: the test pattern starts when loading turns off; the grid redraws
    // when the loading state or colour changed.
    void setConfig(Config config);
    const Config& config() const noexcept { return _config; }

    // The display's clock: ms since its first frame.
    qint64 now() const noexcept { return _now; }
    bool flashing() const noexcept;
    // What would be shown now.
    LcdContent content() const;

    // Measures the painter and draws the panel, grid and lit dots (design coordinates).
    void paint(QPainter& painter);
    // The same in parts, for a host that keeps the panel and grid as a still picture:
    // measure with the painter the display is shown through, then the panel and unlit grid
    // (they change only with the colour, the loading state and the measure), then the lit
    // dots over them.
    void measure(const QPainter& painter);
    void paintGrid(QPainter& painter) const;
    void paintLit(QPainter& painter) const;
    double scale() const noexcept { return _scale; }
    QPointF origin() const noexcept { return _origin; }
    LcdGeom geom() const noexcept { return LcdGeom::at(_scale, _origin); }

    // Raised when the lit dots or the grid must be redrawn.
    int contentCounter() const noexcept { return _contentCounter; }
    int gridCounter() const noexcept { return _gridCounter; }
    bool ticking() const noexcept { return _tick != 0; }

Q_SIGNALS:
    // Something drawn changed: repaint.
    void changed();

private:
    void frame(qint64 clockMs);
    void updateTicker();

    Config _config;
    FrameClock& _frames;
    quint64 _tick = 0;
    std::optional<qint64> _clockStart;  // clock time of the display's time 0
    qint64 _resumeAt = 0;                // display time when the ticker (re)started
    qint64 _now = 0;
    qint64 _lastBarFrame = -barFrameMs;
    QString _lastKey;
    std::optional<qint64> _flashUntil;
    double _scale = 0;
    QPointF _origin;
    int _contentCounter = 0;
    int _gridCounter = 0;
};

}  // namespace orlun
