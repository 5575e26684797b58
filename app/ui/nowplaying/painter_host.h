#pragma once
// A widget that shows one painter value (anything with operator== and
// paint(QPainter&, QSizeF)) over its whole rectangle and repaints only when a different
// painter is set. Thread: main thread.

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <utility>

namespace orlun {

template <typename Painter>
class PainterHost : public QWidget {
public:
    explicit PainterHost(Painter painter = {}, QWidget* parent = nullptr)
        : QWidget(parent), _painter(std::move(painter)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    const Painter& painter() const noexcept { return _painter; }

    // Keeps the painter; asks for a repaint and answers true only when it differs.
    bool setPainter(Painter painter) {
        if (painter == _painter) return false;
        _painter = std::move(painter);
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _painter.paint(p, QSizeF(size()));
    }

private:
    Painter _painter;
};

}  // namespace orlun
