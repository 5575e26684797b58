#pragma once
// SurfaceCard: a box in the surface colour with rounded corners, and a 1 px border line
// when asked (the settings and sound screens' cards; the welcome card has none).
// Thread: main thread.

#include <QWidget>

namespace orlun {

class SurfaceCard : public QWidget {
public:
    explicit SurfaceCard(QWidget* parent = nullptr, double radius = 12, bool bordered = true)
        : QWidget(parent), _radius(radius), _bordered(bordered) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _radius;
    bool _bordered;
};

}  // namespace orlun
