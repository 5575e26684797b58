#pragma once
// The record as every turntable stacks it, in the design space: its shadow (black 38 %
// down 10 blurred 24, black 30 % down 2 blurred 4; one cached layer), the turning record
// and the still sheen over it, each in the record's square. Thread: main thread.

#include <QImage>

#include "ui/turntables/turntable_geom.h"

class QPainter;

namespace orlun {

class RecordSprite;

void paintRecordShadow(QPainter& painter, const TurntableGeom& geom);
void paintRecordSheen(QPainter& painter, const TurntableGeom& geom);
// Shadow, the record turned by `angle` radians, sheen.
void paintRecordStack(QPainter& painter, const TurntableGeom& geom, RecordSprite& sprite,
                      const QImage& label, double angle);

}  // namespace orlun
