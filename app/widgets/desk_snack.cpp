/*
 * Shows one short notice at a time over a window, and turns byte counts into short texts.
 * deskSnack finds the overlay layer of the given widget, removes the earlier notice, then creates,
 * records, inserts and places the new one. A timer tied to the notice later removes it through the
 * overlay layer. The record is a weak pointer, so it reads null once the notice is destroyed.
 */
#include "widgets/desk_snack.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

#include "widgets/or_palette.h"
#include "widgets/overlay_layer.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
constexpr int snackWidth = 440;
constexpr int snackHeight = 44;
constexpr int snackBottom = 24;

QPointer<DeskSnack>& shown() {
    static QPointer<DeskSnack> snack;
    return snack;
}
}  // namespace

DeskSnack::DeskSnack(QWidget* window, QString text, std::chrono::milliseconds duration)
    : QWidget(window), _text(std::move(text)) {
    // Clicks pass through to whatever lies below the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the notice as context, the timer is dropped if the notice is deleted first.
    QTimer::singleShot(duration, this, [this] {
        if (auto* host = parentWidget()) {
            OverlayLayer::of(host).remove(this);
        } else {
            deleteLater();
        }
    });
}

DeskSnack* DeskSnack::current() { return shown().data(); }

void DeskSnack::place() {
    if (auto* host = parentWidget()) {
        // In a window of 1000 x 700 this gives x = 280 and y = 632. The position is worked out per
        // call, so a resized window needs another place().
        setGeometry((host->width() - snackWidth) / 2, host->height() - snackHeight - snackBottom,
                    snackWidth, snackHeight);
    }
}

void DeskSnack::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Text and surface colours swap roles, so the notice stands out from the window.
    painter.fillPath(path, p.text);
    paintText(painter, QRectF(rect()).adjusted(16, 0, -16, 0), _text, ds(13).withColor(p.surface),
              p.surface);
}

void deskSnack(QWidget* context, const QString& text, std::chrono::milliseconds duration) {
    if (context == nullptr) return;
    OverlayLayer& layer = OverlayLayer::of(context);
    if (DeskSnack* old = shown().data()) layer.remove(old);
    auto* snack = new DeskSnack(layer.host(), text, duration);
    shown() = snack;
    layer.insert(snack, false);
    snack->place();
}

QString deskBytes(qint64 bytes) {
    // The unit is chosen before rounding, so one byte less than a GB prints "1024 MB".
    constexpr qint64 gib = 1073741824, mib = 1048576;
    auto round = [](double v) { return std::floor(v + 0.5); };  // bytes are never negative
    if (bytes >= gib) {
        // Rounded in tenths: 1610612736 bytes give 15, printed as "1.5 GB".
        const double tenths = round(static_cast<double>(bytes) * 10.0 / gib);
        return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" GB");
    }
    if (bytes >= mib) {
        return QString::number(static_cast<qint64>(round(static_cast<double>(bytes) / mib))) +
               QStringLiteral(" MB");
    }
    // 511 bytes give "0 KB" and 512 give "1 KB".
    return QString::number(static_cast<qint64>(round(static_cast<double>(bytes) / 1024))) +
           QStringLiteral(" KB");
}

}  // namespace orlun
