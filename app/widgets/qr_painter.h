#pragma once
// The QR code of an invite: the text is encoded once, when the painter is made (one 8-bit
// segment, error correction M, the smallest version that holds it), and painted as dark
// modules on whatever is behind; light modules and the quiet zone are left to the caller's
// white square. A value class: a widget's paintEvent calls paint, a test renders it into a
// QImage. Thread: any (encoding and painting touch no shared state).

#include <QColor>
#include <QSizeF>
#include <QString>
#include <vector>

class QPainter;

namespace orlun {

class QrPainter {
public:
    static QColor darkColor() { return QColor::fromRgba(0xFF0F2433); }

    // Encodes `text`; a text too long for any version gives an empty grid (nothing drawn).
    explicit QrPainter(QString text = {});

    const QString& text() const noexcept { return _text; }
    // Modules per side (4 x version + 17), 0 when the text could not be encoded.
    int modules() const noexcept { return _modules; }
    int version() const noexcept { return _modules > 0 ? (_modules - 17) / 4 : 0; }
    bool isDark(int row, int col) const { return _dark[size_t(row) * size_t(_modules) + size_t(col)]; }

    // Fills every dark module at (row i, column j) as the rectangle from (j·m, i·m) to
    // (j·m + m + 0.5, i·m + m + 0.5), m = canvas width / modules; the canvas counts as a
    // square of its width. The half pixel overlap keeps seams away between dark modules.
    void paint(QPainter& painter, QSizeF canvas) const;
    // Repaint only for another text.
    bool shouldRepaint(const QrPainter& old) const { return old._text != _text; }

private:
    QString _text;
    int _modules = 0;
    std::vector<bool> _dark;
};

}  // namespace orlun
