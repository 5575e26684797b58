#pragma once
// BandVolume: the band's volume control: a mute icon and a thin slider. Dragging sets the
// level from the pointer's place, the wheel steps it by 5 %, the icon mutes and restores the
// level it muted (one remembered level shared by every volume control of the process,
// 1.0 until a level was muted). Every change goes through the desktop adapter, which keeps
// the engine's volume and the stored "mac.volume". Thread: main thread; nothing throws.

#include <QRectF>
#include <QWidget>

namespace orlun {

class AppSettings;
class BandIcon;
class DesktopAdapter;

class BandVolume : public QWidget {
    Q_OBJECT
public:
    static constexpr double step = 0.05;
    static constexpr double gap = 6;
    static constexpr double sliderHeight = 18;

    // `desk` must outlive the control; `settings` (the fill colour) may be null.
    BandVolume(DesktopAdapter& desk, AppSettings* settings, double sliderWidth, double iconSize,
               QWidget* parent = nullptr);

    // The control's width with a slider of `sliderWidth`. noexcept.
    static int widthFor(double sliderWidth, double iconSize) noexcept;
    void setSliderWidth(double sliderWidth);
    double sliderWidth() const noexcept { return _sliderWidth; }

    // The shown level: the desktop's volume, 1.0 while unknown.
    double value() const;
    BandIcon& icon() const noexcept { return *_icon; }
    // The slider's box in the control.
    QRectF sliderRect() const;
    // The level the mute toggle restores (process-wide).
    static double& remembered();
    // The level after a wheel event with Qt's vertical angle (positive: away from the user).
    static double wheelStep(double value, int angleY) noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void sync();
    void toggleMute();
    void setFromX(double x);

    DesktopAdapter& _desk;
    AppSettings* _settings;
    double _sliderWidth;
    double _iconSize;
    BandIcon* _icon;
    bool _dragging = false;
};

}  // namespace orlun
