#pragma once
// The circular glass play button drawn over covers: a dark translucent disc with a light
// rim and a highlight, and the play (or pause) symbol in white. Thread: main thread.

#include <QRectF>

class QPainter;

namespace orlun {

void paintGlassPlay(QPainter& painter, const QRectF& rect, bool playing);

}  // namespace orlun
