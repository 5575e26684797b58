/*
 * A QPainter opened on the device asks it for its metrics and its engine, then sends its drawing
 * calls to that engine, which appends entries to one list in drawing order. The draw overrides end
 * in one private helper that takes the snapshot of the painter, so an entry keeps its state when
 * the painter moves on. The list belongs to the engine inside the device and is not emptied
 * between painters: a test that paints twice on one device reads both runs.
 */
#pragma once
// Test-only: a paint device whose engine records every primitive with the painter's state at
// that moment (combined transform, pen, brush, opacity, clipping), for checks of what a
// painter draws and where, independent of pixels.

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>

namespace orlun::test {

// `rect` and `path` are kept as the engine got them, before `transform`; map them through it to
// find where they land on the device.
struct PaintOp {
    enum Kind {
        rectOp,
        ellipseOp,
        pathOp,
        linesOp,
        polygonOp,
        pointsOp,
        pixmapOp,
        imageOp,
        textOp
    };
    Kind kind = rectOp;
    QRectF rect;        // target / bounds in the painter's coordinates
    QPainterPath path;  // for path, polygon and lines
    QSizeF pixels;      // source size of pixmaps and images
    QTransform transform;
    QPen pen;
    QBrush brush;
    double opacity = 1;
    bool clipped = false;
};

class RecordingPaintEngine final : public QPaintEngine {
public:
    // Claiming every feature makes QPainter hand primitives over as they are, instead of emulating
    // transforms, gradients or opacity itself first.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QList<PaintOp> ops;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is lost by ignoring state changes, because add() reads the painter anew for each
    // primitive.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) add(PaintOp::rectOp, rects[i]);
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) add(PaintOp::rectOp, QRectF(rects[i]));
    }
    void drawEllipse(const QRectF& r) override { add(PaintOp::ellipseOp, r); }
    void drawEllipse(const QRect& r) override { add(PaintOp::ellipseOp, QRectF(r)); }
    void drawPath(const QPainterPath& path) override {
        PaintOp& op = add(PaintOp::pathOp, path.boundingRect());
        op.path = path;
    }
    void drawLines(const QLineF* lines, int count) override {
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            path.moveTo(lines[i].p1());
            path.lineTo(lines[i].p2());
        }
        add(PaintOp::linesOp, path.boundingRect()).path = path;
    }
    void drawLines(const QLine* lines, int count) override {
        // One op per line here, while the QLineF overload makes one op of a whole call: three
        // lines give three ops or one.
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPolygonF poly;
        for (int i = 0; i < count; ++i) poly << points[i];
        QPainterPath path;
        path.addPolygon(poly);
        add(PaintOp::polygonOp, poly.boundingRect()).path = path;
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QPolygonF poly;
        for (int i = 0; i < count; ++i) poly << QPointF(points[i]);
        drawPolygon(poly.constData(), int(poly.size()), mode);
    }
    void drawPoints(const QPointF* points, int count) override {
        // A default QSizeF is -1 by -1, so only the top left corner of this rect means anything.
        // Text ops are stored the same way.
        for (int i = 0; i < count; ++i) add(PaintOp::pointsOp, QRectF(points[i], QSizeF()));
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override {
        // `pixels` is the whole pixmap even when only a part of it is drawn, since the source rect
        // is dropped.
        add(PaintOp::pixmapOp, r).pixels = QSizeF(pm.size());
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF&,
                   Qt::ImageConversionFlags) override {
        add(PaintOp::imageOp, r).pixels = QSizeF(image.size());
    }
    void drawTextItem(const QPointF& p, const QTextItem&) override {
        add(PaintOp::textOp, QRectF(p, QSizeF()));
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override {
        add(PaintOp::pixmapOp, r).pixels = QSizeF(pm.size());
    }

    // The ops of one kind.
    QList<PaintOp> of(PaintOp::Kind kind) const {
        QList<PaintOp> out;
        for (const PaintOp& op : ops)
            if (op.kind == kind) out.append(op);
        return out;
    }

private:
    // The returned reference points into `ops` and holds only until the next append, so callers
    // fill in their extra field at once. With no active painter the state fields keep their
    // defaults.
    PaintOp& add(PaintOp::Kind kind, const QRectF& rect) {
        PaintOp op;
        op.kind = kind;
        op.rect = rect;
        if (QPainter* p = painter()) {
            op.transform = p->combinedTransform();
            op.pen = p->pen();
            op.brush = p->brush();
            op.opacity = p->opacity();
            op.clipped = p->hasClipping();
        }
        ops.append(op);
        return ops.last();
    }
};

class RecordingPaintDevice final : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size = {400, 400}, double dpr = 1)
        : _size(size), _dpr(dpr) {}
    ~RecordingPaintDevice() override = default;
    QPaintEngine* paintEngine() const override { return &_engine; }
    RecordingPaintEngine& engine() noexcept { return _engine; }
    const QList<PaintOp>& ops() const noexcept { return _engine.ops; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return _size.width();
        case PdmHeight: return _size.height();
        // Millimetres at 96 dpi, 25.4 / 96 scaled by ten to stay in integers: 400 pixels give
        // 101600 / 960 = 105. Multiplying first matters, as 254 / 960 alone is 0.
        case PdmWidthMM: return _size.width() * 254 / 960;
        case PdmHeightMM: return _size.height() * 254 / 960;
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        // This metric is an integer and cuts 1.5 down to 1; the scaled one below carries the
        // fraction.
        case PdmDevicePixelRatio: return int(_dpr);
        case PdmDevicePixelRatioScaled: return int(_dpr * devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize _size;
    double _dpr;
    // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
    mutable RecordingPaintEngine _engine;
};

}  // namespace orlun::test
