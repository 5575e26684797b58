/*
 * Paints a checkable button as a sliding switch and reports clicks to a callback, but not changes
 * made through setOn.
 */
#include "widgets/desk_switch.h"

#include <QPainter>

#include "widgets/or_palette.h"

namespace orlun {

DeskSwitch::DeskSwitch(bool on, std::function<void(bool)> onChange, QWidget* parent)
    : QAbstractButton(parent), _onChange(std::move(onChange)) {
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this](bool checked) {
        if (_onChange) _onChange(checked);
    });
}

void DeskSwitch::setOn(bool on) {
    // Silences toggled for its listeners; the callback hangs on clicked, which setChecked does not
    // emit.
    QSignalBlocker block(this);
    setChecked(on);
    update();
}

void DeskSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    // Centred in the 40 x 28 widget, whose margin also takes clicks.
    const QRectF track(2, 4, 36, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? pal.accent : pal.border);
    p.drawRoundedRect(track, 10, 10);
    p.setBrush(isChecked() ? pal.accentInk : pal.surface);
    // The knob of 16 starts at 20 when on (38 - 18) and at 4 when off, 2 px from the track's end
    // either way.
    const double x = isChecked() ? track.right() - 18 : track.left() + 2;
    p.drawEllipse(QRectF(x, track.top() + 2, 16, 16));
}

}  // namespace orlun
