#pragma once
// The controls of the Sound page: the vertical band slider, the curve of the ten gains,
// the preamplifier slider and the wrapping row of preset chips. Values in dB.
// Thread: main thread.

#include <QWidget>
#include <functional>

namespace orlun {

// "+6", "−2.5", "0": the band's gain text.
QString bandGainText(double gain);
// "+1.5 dB", "−3.0 dB", "0.0 dB": the preamplifier's value text.
QString preampText(double db);
// The gain of a press at height y within the 120 px track (clamped, rounded to 0.5).
double bandGainAt(double y);
// The top of the 18 px knob for a gain.
double bandKnobTop(double gain);

class BandSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr double trackTop = 18;
    static constexpr double trackHeight = 120;
    BandSlider(QString label, double gain, std::function<void(double)> onChange, QWidget* parent = nullptr);
    void setGain(double gain);
    double gain() const noexcept { return _gain; }
    QSize sizeHint() const override { return {34, int(trackTop + trackHeight + 20)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QString _label;
    double _gain;
    std::function<void(double)> _onChange;
};

class EqCurve : public QWidget {
    Q_OBJECT
public:
    explicit EqCurve(QWidget* parent = nullptr);
    void setGains(const QList<double>& gains);
    // The points of the curve for a width and a height.
    static QList<QPointF> points(const QList<double>& gains, double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> _gains;
};

class PreampSlider : public QWidget {
    Q_OBJECT
public:
    PreampSlider(double db, std::function<void(double)> onChange, std::function<void(int)> onWheel,
                 QWidget* parent = nullptr);
    void setValue(double db);
    QSize sizeHint() const override { return {200, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setFromX(double x);
    double _db;
    std::function<void(double)> _onChange;
    std::function<void(int)> _onWheel;
};

// A wrapping row of chips, 26 high, 6 apart.
class ChipRow : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        bool chosen = false;
        QString icon;
        std::function<void()> onTap;
        std::function<void(QPointF globalPos)> onSecondary;
    };
    explicit ChipRow(QWidget* parent = nullptr);
    void setChips(QList<Chip> chips);
    const QList<Chip>& chips() const noexcept { return _chips; }
    QRectF chipRect(int i) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRectF> layoutFor(double width) const;
    QList<Chip> _chips;
    QList<QRectF> _rects;
};

}  // namespace orlun
