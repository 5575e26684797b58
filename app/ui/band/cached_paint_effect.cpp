#include "ui/band/cached_paint_effect.h"

#include <QPainter>
#include <QWidget>
#include <stdexcept>

#include "ui/turntables/glass_play_button.h"
#include "widgets/or_palette.h"

namespace orlun {

CachedPaintEffect::CachedPaintEffect(QWidget* widget, std::function<size_t()> key)
    : QGraphicsEffect(nullptr), _widget(widget), _key(std::move(key)) {
    if (!widget || !_key) throw std::invalid_argument("CachedPaintEffect needs a widget and a key");
    widget->setGraphicsEffect(this);
}

CachedPaintEffect* CachedPaintEffect::forPlayButton(GlassPlayButton* button) {
    return new CachedPaintEffect(button, [button] {
        return qHashMulti(0, button->playing(), button->discSize(), button->accent().rgba(),
                          OrPalette::of(button).isDark, button->hasFocus());
    });
}

void CachedPaintEffect::draw(QPainter* painter) {
    if (!_widget) return;
    // While the effect draws, rendering the widget runs its own paint (Qt paints an effect's
    // source plainly inside the effect's draw). The region is named: inside a render of the
    // widget itself an empty one would paint nothing.
    _cache.draw(*painter, QSizeF(_widget->size()), _key(), [this](QPainter& p) {
        _widget->render(&p, QPoint(), QRegion(_widget->rect()), QWidget::DrawChildren);
    });
}

}  // namespace orlun
