/*
 * Holds either a painter or a message: showInvite clears the message, showMessage drops the
 * painter, and paintEvent draws whichever is present on the white square.
 */
#include "widgets/qr_code_view.h"

#include <QPainter>
#include <QPainterPath>

namespace orlun {

QrCodeView::QrCodeView(int side, int margin, TextStyle messageStyle, std::optional<QColor> border,
                       QWidget* parent)
    : QWidget(parent), _margin(margin), _style(std::move(messageStyle)), _border(std::move(border)) {
    setFixedSize(side, side);
}

void QrCodeView::showInvite(const QString& text) {
    const QrPainter next(text);
    // The same text with no message showing needs no repaint.
    if (_painter && !next.shouldRepaint(*_painter) && _message.isEmpty()) return;
    _painter = next;
    _message.clear();
    update();
}

void QrCodeView::showMessage(const QString& text) {
    // The painter is tested too, because _message is empty while a code shows: an empty text would
    // otherwise look unchanged and leave the code up.
    if (!_painter && _message == text) return;
    _painter.reset();
    _message = text;
    update();
}

void QrCodeView::setBorder(std::optional<QColor> border) {
    _border = std::move(border);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 px pen is centred on its path, so the half pixel inset keeps the whole line inside the
    // widget.
    const QRectF box = _border ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    path.addRoundedRect(box, 10, 10);
    p.fillPath(path, Qt::white);
    if (_border) {
        p.setPen(QPen(*_border, 1));
        p.drawPath(path);
    }
    const QRectF inner = QRectF(rect()).adjusted(_margin, _margin, -_margin, -_margin);
    if (_painter) {
        p.save();
        // Crisp module edges: a camera reads hard edges best.
        p.setRenderHint(QPainter::Antialiasing, false);
        // QrPainter draws from the origin. With side 140 and margin 10 the code fills 120 x 120
        // from (10, 10).
        p.translate(inner.topLeft());
        _painter->paint(p, inner.size());
        p.restore();
        return;
    }
    if (_message.isEmpty()) return;
    p.setFont(_style.font());
    p.setPen(_style.colorOr(messageColor()));
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, _message);
}

}  // namespace orlun
