/*
 * Turns a text into a row-by-row grid of dark flags with libqrencode and fills one rectangle per
 * dark module.
 */
#include "widgets/qr_painter.h"

#include <QPainter>
#include <qrencode.h>

namespace orlun {

QrPainter::QrPainter(QString text) : _text(std::move(text)) {
    if (_text.isEmpty()) return;
    const QByteArray utf8 = _text.toUtf8();
    // Version 0: the smallest that fits. The whole payload is one 8-bit segment.
    QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                     0, QR_ECLEVEL_M);
    // _modules stays 0 on failure, which makes paint and version treat the grid as empty.
    if (!code) return;
    _modules = code->width;
    _dark.resize(size_t(_modules) * size_t(_modules));
    // The lowest bit of a libqrencode module byte is its colour; the other bits describe its role.
    for (size_t i = 0; i < _dark.size(); ++i) _dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
}

void QrPainter::paint(QPainter& painter, QSizeF canvas) const {
    // Also guards the division below. With 25 modules on a 120 px canvas, m is 4.8.
    if (_modules <= 0) return;
    const double m = canvas.width() / _modules;
    const QColor dark = darkColor();
    for (int i = 0; i < _modules; ++i) {
        for (int j = 0; j < _modules; ++j) {
            if (!isDark(i, j)) continue;
            painter.fillRect(QRectF(j * m, i * m, m + 0.5, m + 0.5), dark);
        }
    }
}

}  // namespace orlun
