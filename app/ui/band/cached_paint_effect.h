#pragma once
// CachedPaintEffect: lets a widget with a costly, rarely changing paint (blurred shadows)
// draw from a PaintCache. The widget paints itself into the cache only when the key its
// owner computes from the paint's inputs, its size or the target's pixel scale changed;
// every other repaint, such as the part of a sibling's update that spreads over it, copies
// the cached pixels. The widget's own paint stays as it is. Thread: main thread; nothing
// here throws beyond allocation.

#include <QGraphicsEffect>
#include <QPointer>
#include <functional>

#include "ui/band/paint_cache.h"

namespace orlun {

class GlassPlayButton;

class CachedPaintEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // Installs itself as `widget`'s graphics effect (the widget owns it). `key` answers a
    // hash of everything the widget's paint reads besides its size and the pixel scale;
    // throws std::invalid_argument when the widget or the key is missing.
    CachedPaintEffect(QWidget* widget, std::function<size_t()> key);
    // The cache of a glass play button: its blurred shadows are painted again only for a new
    // state, accent, theme, focus, size or pixel scale.
    static CachedPaintEffect* forPlayButton(GlassPlayButton* button);

    // How often the widget was painted into the cache.
    int paints() const noexcept { return _cache.paints(); }

protected:
    void draw(QPainter* painter) override;

private:
    QPointer<QWidget> _widget;
    std::function<size_t()> _key;
    PaintCache _cache;
};

}  // namespace orlun
