/*
 * Shows the desktop's volume as an icon and a slider and sends every change back to the desktop.
 * The control stores no level of its own: painting, muting and wheel steps read value() afresh,
 * and the volumeChanged signal runs sync() to refresh the icon, its label and the slider. Only the
 * level to restore after a mute is kept, in a static that all instances share.
 */
#include "ui/band/band_volume.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/dual_text.h"
#include "desktop/desktop_adapter.h"
#include "settings/app_settings.h"
#include "ui/band/band_icon.h"
#include "ui/band/vol_painter.h"
#include "widgets/desk_icons.h"
#include "widgets/or_palette.h"

namespace orlun {

BandVolume::BandVolume(DesktopAdapter& desk, AppSettings* settings, double sliderWidth,
                       double iconSize, QWidget* parent)
    : QWidget(parent),
      _desk(desk),
      _settings(settings),
      _sliderWidth(sliderWidth),
      _iconSize(iconSize),
      _icon(new BandIcon(DeskIcons::vol(), {}, {}, iconSize, std::nullopt, this)) {
    _icon->setOnTap([this] { toggleMute(); });
    setSliderWidth(sliderWidth);
    connect(&desk, &DesktopAdapterBase::volumeChanged, this, &BandVolume::sync);
    // The fill colour is read while painting, so a repaint is enough.
    if (settings) connect(settings, &Observable::changed, this, qOverload<>(&QWidget::update));
    sync();
}

int BandVolume::widthFor(double sliderWidth, double iconSize) noexcept {
    // An icon of 17 and a slider of 90 give 23 + 6 + 90 = 119.
    return int(std::ceil(BandIcon::boxSide(iconSize) + gap + sliderWidth));
}

void BandVolume::setSliderWidth(double sliderWidth) {
    _sliderWidth = sliderWidth;
    const double iconSide = BandIcon::boxSide(_iconSize);
    // The taller part sets the height and the other is centred: a 23 px icon box puts the 18 px
    // slider at y 2.5.
    const double h = std::max(iconSide, sliderHeight);
    setFixedSize(widthFor(sliderWidth, _iconSize), int(std::ceil(h)));
    _icon->move(0, int(std::round((h - iconSide) / 2)));
    update();
}

double& BandVolume::remembered() {
    // Before any mute the toggle restores full volume (restoring 0 would stay silent).
    static double level = 1.0;
    return level;
}

double BandVolume::value() const { return _desk.volume().value_or(1.0); }

double BandVolume::wheelStep(double value, int angleY) noexcept {
    // Qt's delta is positive when scrolling up; zero (a horizontal scroll) counts as down.
    return angleY > 0 ? value + step : value - step;
}

QRectF BandVolume::sliderRect() const {
    const double iconSide = BandIcon::boxSide(_iconSize);
    return {iconSide + gap, (height() - sliderHeight) / 2, _sliderWidth, sliderHeight};
}

void BandVolume::sync() {
    const double v = value();
    _icon->setIcon(v > 0 ? DeskIcons::vol() : DeskIcons::volMute());
    _icon->setLabel(dt(QStringLiteral("音量"), QStringLiteral("Volume")) + u' ' +
                    QString::number(std::lround(v * 100)));
    // An explicit colour, so hovering does not brighten this icon as it does one using the palette
    // default.
    _icon->setColor(OrPalette::of(this).bandTextDim);
    update();
}

// Muting at 0.4 remembers 0.4 and the next tap restores it. A level dragged to 0 is not
// remembered, so a tap then restores the last muted level, or 1.0.
void BandVolume::toggleMute() {
    const double v = value();
    if (v > 0) {
        remembered() = v;
        _desk.setVolume(0);
    } else {
        _desk.setVolume(remembered());
    }
}

void BandVolume::setFromX(double x) {
    const QRectF r = sliderRect();
    // With the slider at x 29 and 90 wide, x 74 gives 0.5. The clamp holds the ends when a drag
    // leaves the slider.
    _desk.setVolume(std::clamp((x - r.left()) / _sliderWidth, 0.0, 1.0));
}

void BandVolume::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const OrPalette& pal = OrPalette::of(this);
    const QColor fill = (_settings ? _settings->glowColor() : std::nullopt).value_or(pal.bandAccent);
    const QRectF r = sliderRect();
    p.translate(r.topLeft());
    VolPainter{value(), pal.seekTrack, fill}.paint(p, r.size());
}

void BandVolume::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !sliderRect().contains(event->position())) {
        event->ignore();
        return;
    }
    _dragging = true;
    setFromX(event->position().x());
}

void BandVolume::mouseMoveEvent(QMouseEvent* event) {
    // Not limited to the slider's box: once begun there, a drag goes on until release.
    if (_dragging) setFromX(event->position().x());
}

void BandVolume::mouseReleaseEvent(QMouseEvent*) { _dragging = false; }

void BandVolume::wheelEvent(QWheelEvent* event) {
    if (!sliderRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // The pixel delta serves only when both angles are 0. A purely horizontal scroll keeps its
    // vertical angle of 0 and so steps down.
    const int dy = event->angleDelta().y() != 0 || event->angleDelta().x() != 0
                       ? event->angleDelta().y()
                       : event->pixelDelta().y();
    _desk.setVolume(wheelStep(value(), dy));
}

}  // namespace orlun
