#pragma once
// Blurred parts of a moving drawing (the arms' shadows and glows) kept once blurred: the
// layer is drawn and blurred in the painter's present coordinates, so while those turn with
// the arm the same picture serves every angle and only its turned copy is drawn. The first
// drawing at a device scale blurs; later ones copy. The result is the one paintBlurred gives.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>

namespace orlun {

// Draws what `draw` paints inside `bounds` blurred with `sigma` (both in present
// coordinates), as paintBlurred does; `key` names everything the drawing depends on besides
// bounds, sigma and the painter's transform. An unturned painter draws directly (the layer
// would then depend on the sub-pixel placement).
void paintKeptBlur(QPainter& painter, const QString& key, const QRectF& bounds, double sigma,
                   const std::function<void(QPainter&)>& draw);
// `path` filled with `brush` and blurred, kept under `key` (as paintKeptBlur).
void keptBlurredFill(QPainter& painter, const QString& key, const QPainterPath& path,
                     const QBrush& brush, double sigma);
// Forgets every kept picture.
void clearKeptBlurs();
// How many pictures were blurred and kept since the start.
int keptBlursMade() noexcept;

}  // namespace orlun
