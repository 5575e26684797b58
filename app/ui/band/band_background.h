#pragma once
// BandBackground: the now-playing background behind the play band (the palette's gradient
// and its soft glows), painted once per size, theme and pixel scale and copied from then
// on, since the band repaints under its moving parts every frame. Thread: main thread.

#include <QWidget>

#include "ui/band/paint_cache.h"

namespace orlun {

class BandBackground : public QWidget {
    Q_OBJECT
public:
    explicit BandBackground(QWidget* parent = nullptr);
    const PaintCache& cache() const noexcept { return _cache; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintCache _cache;
};

}  // namespace orlun
