/*
 * Shows a small text chip whose text, selected state and kind are set once in the constructor, so
 * showing another state takes a new widget. One function, style(), feeds both the size calculation
 * and the painting, which keeps the measured text and the drawn text in the same font. The click
 * callback runs when the left button is released inside the chip.
 */
#pragma once
// A pill of the selection page that runs its action on a click: the mode chips and the
// grouping chips. Thread: main thread.

#include <QWidget>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>

#include "widgets/or_palette.h"
#include "widgets/desk_text.h"
#include "widgets/text_style.h"

namespace orlun {

class SyncSelectionPill : public QWidget {
public:
    enum class Kind { mode, group };
    SyncSelectionPill(QString text, bool selected, Kind kind, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _selected(selected), _kind(kind), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    // The dark palette serves only to build a style: style() takes nothing but colours from the
    // palette, so the size is the same in either theme. The 24 is the 12 pixel margin on each side
    // that paintEvent() leaves, and rounding up keeps a fractional text width from being cut.
    QSize sizeHint() const override {
        const double w = textWidth(_text, style(OrPalette::dark())) + 24;
        const double h = _kind == Kind::mode ? style(OrPalette::dark()).lineHeight() + 10 : 28;
        return {int(std::ceil(w)), int(std::ceil(h))};
    }

protected:
    TextStyle style(const OrPalette& p) const {
        if (_kind == Kind::mode) {
            return _selected ? ds(12).withHeight(1.4).withWeight(700).withColor(p.accentInk)
                             : ds(12).withHeight(1.4).withColor(p.text);
        }
        return _selected ? ds(12.5).withWeight(700).withColor(p.text) : ds(12.5).withColor(p.textDim);
    }
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 pixel border on pixel centres, so the line
        // stays sharp and within the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_kind == Kind::mode) {
            painter.setPen(QPen(_selected ? p.accent : p.border, 1));
            painter.setBrush(_selected ? QBrush(p.accent) : Qt::NoBrush);
            painter.drawRoundedRect(r, 14, 14);
        } else if (_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.accentSoft);
            painter.drawRoundedRect(r, 14, 14);
        }
        const TextStyle s = style(p);
        paintText(painter, QRectF(12, 0, width() - 24, height()), _text, s, p.text, Qt::AlignCenter, false);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the chip does nothing, so a press can be taken back by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _text;
    bool _selected;
    Kind _kind;
    std::function<void()> _onTap;
};


}  // namespace orlun
