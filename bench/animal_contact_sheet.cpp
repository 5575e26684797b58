// Draws every animal kind with every clip it reaches (and the penguin's clips) at 8 phases
// into one PNG: a row per kind and clip, soft parts filled, sharp parts outlined, the ground
// line in grey. Usage: animal_contact_sheet <out.png> [kind id, or "penguin", to draw one]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

#include "ui/animals/animal_kind.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

using namespace orlun;

namespace {

// Side in pixels of the square cell for one phase; each row is one cell high, so the sheet is 170
// + 8 × 170 = 1530 px wide.
constexpr int kCell = 170;
constexpr int kLabel = 170;
constexpr double kHeight = 100;  // the view height: a body unit is the kind's scale times it

// Paints the parts in list order, so a later part covers an earlier one. `origin` is the pixel of
// body point (0, 0) and `unit` the pixels per body unit; body y grows upwards and image y
// downwards, hence the minus in `px`.
void drawParts(QPainter& p, const RigParts& parts, QPointF origin, double unit) {
    auto px = [&](double x, double y) { return QPointF(origin.x() + x * unit, origin.y() - y * unit); };
    for (const RigPart& part : parts) {
        // The acorn colour wins over the sharp one, but the outline depends on `sharp` alone.
        QColor fill = part.acorn ? QColor(230, 170, 40) : part.sharp ? QColor(30, 60, 110) : QColor(120, 190, 240);
        p.setPen(part.sharp ? QPen(QColor(10, 20, 50), 1.0) : Qt::NoPen);
        p.setBrush(fill);
        switch (part.kind) {
        case RigPart::Dot: {
            const double r = part.sizeA * unit;
            p.drawEllipse(px(part.points[0], part.points[1]), r, r);
            break;
        }
        case RigPart::Ell: {
            p.save();
            p.translate(px(part.points[0], part.points[1]));
            // Part angles are in radians and turn the other way from the painter's degrees: 0.5
            // becomes about -28.6.
            p.rotate(-part.angle * 180 / M_PI);
            p.drawEllipse(QPointF(0, 0), part.sizeA * unit, part.sizeB * unit);
            p.restore();
            break;
        }
        case RigPart::Cap: {
            const QPointF a = px(part.points[0], part.points[1]), b = px(part.points[2], part.points[3]);
            const double th = std::atan2(b.y() - a.y(), b.x() - a.x());
            const QPointF n(-std::sin(th), std::cos(th));
            // A cap's sizes are full widths at its two ends, so they are halved here, while dots
            // and ellipses give radii directly.
            const double ra = part.sizeA / 2 * unit, rb = part.sizeB / 2 * unit;
            QPainterPath path;
            path.moveTo(a + n * ra);
            path.lineTo(b + n * rb);
            path.lineTo(b - n * rb);
            path.lineTo(a - n * ra);
            path.closeSubpath();
            path.addEllipse(a, ra, ra);
            path.addEllipse(b, rb, rb);
            path.setFillRule(Qt::WindingFill);
            p.drawPath(path);
            break;
        }
        case RigPart::Poly: {
            QPolygonF poly;
            for (int i = 0; i < part.pointCount(); ++i) poly << px(part.point(i).x, part.point(i).y);
            p.drawPolygon(poly);
            break;
        }
        default: break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Read after the application object is built, because Qt removes the options it recognises
    // from argc and argv.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("animal_contact_sheet.png");
    struct Row {
        QString label;
        // Both pointers refer to entries of the rig table, which must stay in place until the rows
        // are drawn.
        const RigShape* shape;
        const RigClip* clip;
        double scale;
    };
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    std::vector<Row> rows;
    for (const AnimalKind& kind : animalKinds())
        if (only.isEmpty() || only == kind.id)
            for (const std::string& clip : kind.reachableClips())
            rows.push_back({kind.id + " " + QString::fromStdString(clip), &rigTable().shape(kind.shape),
                            &rigTable().clip(clip), kind.scale});
    // Penguin rows come from the table's clip names; `rfind` from position 0 can match only at the
    // start, so this is a prefix test.
    for (const std::string& name : rigTable().names())
        if (name.rfind("PENG_", 0) == 0 && (only.isEmpty() || only == QLatin1String("penguin")))
            rows.push_back({"penguin " + QString::fromStdString(name), &rigTable().shape("PENGUIN"),
                            &rigTable().clip(name), 1.0});

    // An id that matches nothing gives height 0 and thus a null image, so the save below fails and
    // the exit code is 1.
    QImage image(kLabel + 8 * kCell, static_cast<int>(rows.size()) * kCell, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int top = static_cast<int>(r) * kCell;
        p.setPen(Qt::black);
        p.drawText(QRect(4, top, kLabel - 8, kCell), Qt::AlignVCenter | Qt::AlignLeft, rows[r].label);
        for (int k = 0; k < 8; ++k) {
            // Mid-cell and 25 px above its bottom edge: the first cell's origin is (255, 145).
            const QPointF origin(kLabel + k * kCell + kCell / 2.0, top + kCell - 25);
            // Set again for each cell, since `drawParts` leaves its own pen behind.
            p.setPen(QColor(190, 190, 190));
            p.drawLine(QPointF(origin.x() - kCell / 2.0 + 4, origin.y()), QPointF(origin.x() + kCell / 2.0 - 4, origin.y()));
            // Phases run from 0 to 0.875; a scale of 1.0 makes a body unit 100 px.
            drawParts(p, pose(*rows[r].clip, *rows[r].shape, k / 8.0), origin, rows[r].scale * kHeight);
        }
    }
    // Painting ends before the image is saved, as the painter itself lives until `main` returns.
    p.end();
    if (!image.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %zu rows\n", qPrintable(out), rows.size());
    return 0;
}
