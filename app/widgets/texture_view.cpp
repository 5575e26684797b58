/*
 * Shows the current frame of one registry texture: a frameAvailable signal schedules a repaint,
 * and paintEvent fetches the frame at that moment.
 */
#include "widgets/texture_view.h"

#include <QImage>
#include <QPainter>

#include "core/texture_registry.h"

namespace orlun {

TextureView::TextureView(TextureRegistry* registry, qint64 textureId, QWidget* parent)
    : QWidget(parent), _registry(registry), _id(textureId) {
    if (registry) {
        connect(registry, &TextureRegistry::frameAvailable, this, [this](qint64 id) {
            // The signal carries a texture id, so frames of other textures are ignored.
            if (id == _id) update();
        });
    }
}

void TextureView::paintEvent(QPaintEvent*) {
    if (!_registry) return;
    const QVariant frame = _registry->copyFrame(_id);
    // Without a usable image nothing is drawn and the background stays visible.
    if (!frame.canConvert<QImage>()) return;
    const QImage image = frame.value<QImage>();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the widget, whatever its proportions.
    painter.drawImage(rect(), image);
}

}  // namespace orlun
