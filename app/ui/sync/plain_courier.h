#pragma once
// The plain stand-in courier of the transfer lanes: both ends with their icons and labels,
// the title over the detail line, and a dot that runs along the lane in the transfer's
// direction while the state is running (on the shared FrameClock, only while the
// AnimationGate allows and the lane is shown); paused holds the dot, done rests it at the
// receiving end. Thread: main thread.

#include "ui/sync/courier_view.h"
#include "widgets/frame_clock.h"

#include <optional>

namespace orlun {

class PlainCourier : public CourierView {
    Q_OBJECT
public:
    explicit PlainCourier(QWidget* parent = nullptr);
    ~PlainCourier() override;

    void setLook(const CourierLook& look) override;
    const CourierLook& look() const override { return _look; }
    // Where the dot is along the track, 0 (first end) .. 1 (second end).
    double dotPosition() const noexcept { return _pos; }
    bool ticking() const noexcept { return _tick.has_value(); }

    QSize sizeHint() const override;

    static CourierFactory factory();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void step(qint64 nowMs);
    CourierLook _look;
    double _pos = 0;
    std::optional<qint64> _lastMs;
    std::optional<FrameClock::Id> _tick;
};

}  // namespace orlun
