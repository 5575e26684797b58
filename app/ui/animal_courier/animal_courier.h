#pragma once
// The animal courier of a transfer lane: between the two ends (an icon over a short label
// each) one lane per direction of travel, on which animals of every kind run one after
// another from the sending end to the receiving end while a transfer runs; they walk up
// and sit down while sync is paused, and the last one runs off when the transfer is done.
// Under the forward lane stand the title and the detail line (digits in equal cells).
// Texts from outside (the peer's name, song titles) are drawn as plain text.
//
// The frame step runs on the shared FrameClock while the courier is shown and the
// AnimationGate allows; with reduced motion each lane shows one still cat in its middle.
// Thread: main thread. Nothing throws beyond allocation.

#include <QWidget>
#include <optional>
#include <vector>

#include "ui/animal_courier/courier_motion.h"
#include "ui/sync/courier_view.h"

namespace orlun {

class CourierLaneView;
class FrameClock;

class AnimalCourier : public CourierView {
    Q_OBJECT
public:
    static constexpr double endWidth = 68;
    static constexpr double titleHeight = 20;
    static constexpr double detailHeight = 16;
    static constexpr double iconSize = 24;

    // `seed`: a fixed sequence of kinds and jump points (tests).
    explicit AnimalCourier(QWidget* parent = nullptr, std::optional<quint64> seed = std::nullopt);
    ~AnimalCourier() override;

    static CourierFactory factory();

    void setLook(const CourierLook& look) override;
    const CourierLook& look() const override { return _look; }

    // The font size of an end label: 11, or smaller (never below 9) so that it fits 68 px.
    static double endFontSize(const QString& label, double textScale = 1);

    // The title and detail under a lane: none on the back lane of a two-way courier and
    // when empty.
    std::optional<QString> titleOf(int lane) const;
    std::optional<QString> detailOf(int lane) const;
    // The height of a lane with its text lines; the courier's height is their sum.
    double laneHeight(int lane) const;
    double totalHeight() const;
    // The accessible label: the spoken label, then each lane's title and detail, joined
    // with "、".
    QString spokenText() const;

    const CourierMotion& motion() const noexcept { return _motion; }
    CourierLaneView* laneView(int lane) const { return _laneViews.at(std::size_t(lane)); }
    bool ticking() const noexcept { return _tickId != 0; }
    bool noMotion() const noexcept { return _noMotion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeLaneViews();
    void layoutLanes();
    void follow();
    void onTick(qint64 nowMs);
    void paintEnd(QPainter& p, const CourierEnd& end, double x);

    CourierLook _look;
    CourierMotion _motion;
    std::vector<CourierLaneView*> _laneViews;
    bool _noMotion = false;
    FrameClock* _frames = nullptr;
    quint64 _tickId = 0;
    qint64 _tickStartMs = 0;
};

}  // namespace orlun
