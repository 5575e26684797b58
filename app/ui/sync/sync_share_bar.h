#pragma once
// The share of the library a device gets: a 6 px bar with round ends. Thread: main thread.

#include <QWidget>
#include <QPainter>
#include <algorithm>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

class SyncShareBar : public QWidget {
public:
    SyncShareBar(double value, QWidget* parent) : QWidget(parent), _value(std::clamp(value, 0.0, 1.0)) {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.border);
        painter.drawRoundedRect(rect(), 3, 3);
        if (_value <= 0) return;
        painter.setBrush(p.accent);
        painter.drawRoundedRect(QRectF(0, 0, width() * _value, height()), 3, 3);
    }

private:
    double _value;
};


}  // namespace orlun
