#pragma once
// KeptArm: a tone arm that moves slowly (it follows the song's progress, a fraction of a
// degree a second) kept as one picture in device pixels and copied 1:1 at each frame, while
// the angle it was drawn at lies within half a device pixel of the present one at every
// point of the picture. A larger gap draws it again at the present angle. While the arm
// swings visibly from one frame to the next (to its rest, onto the record) it is drawn
// directly, and so under a rotated or sheared painter. A new key, scale or sub-pixel
// placement draws it again.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <functional>
#include <optional>

namespace orlun {

class KeptArm {
public:
    // The most a point of the kept picture may lie from its exact place, device pixels.
    static constexpr double tolerance = 0.5;

    // Draws the arm at `angle` degrees (clockwise about `pivot`, present coordinates of
    // `painter`) as `draw(painter, angle)` would; `area` bounds the drawing at any angle and
    // `key` names everything it depends on besides the angle and the painter's transform.
    void paint(QPainter& painter, double angle, QPointF pivot, const QRectF& area,
               const QByteArray& key, const std::function<void(QPainter&, double)>& draw);
    // Forgets the kept picture.
    void clear() noexcept;

    // The angle the kept picture shows, none without one.
    std::optional<double> keptAngle() const noexcept {
        return _image.isNull() ? std::nullopt : std::optional<double>(_angle);
    }
    // How often the picture was drawn, and how often the arm was drawn directly.
    int redraws() const noexcept { return _redraws; }
    int direct() const noexcept { return _direct; }

private:
    // The largest angle, in degrees, by which the kept picture may turn about the pivot
    // before one of its pixels moves by more than the tolerance.
    double slack(const QTransform& device, QPointF pivot) const;

    QImage _image;  // the arm's pixels (the drawing's alpha bounds), at _origin
    QByteArray _key;
    QTransform _placed;  // the device transform it was drawn with, less the whole-pixel origin
    QPoint _origin;      // the kept pixels' top left in device pixels
    QRectF _area;
    double _angle = 0;
    std::optional<double> _lastAngle;  // the angle of the previous paint
    int _redraws = 0;
    int _direct = 0;
};

}  // namespace orlun
