#pragma once
// A white square with rounded corners that shows an invite's QR code inside an inner
// margin, or one centred line of text when there is no live invite. The pairing card and
// the small code box (welcome flow) both use it. Thread: main thread.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/qr_painter.h"
#include "widgets/text_style.h"

namespace orlun {

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static QColor messageColor() { return QColor::fromRgba(0xFF4B6475); }

    // `side` x `side`, corner radius 10; `border`: a 1 px outline when given.
    QrCodeView(int side, int margin, TextStyle messageStyle, std::optional<QColor> border,
               QWidget* parent = nullptr);

    // Shows the code of `text` (encoded again only when the text changes).
    void showInvite(const QString& text);
    // Shows `text` centred in place of a code.
    void showMessage(const QString& text);

    // The painter shown, or none while a message shows.
    const std::optional<QrPainter>& painter() const noexcept { return _painter; }
    const QString& message() const noexcept { return _message; }
    int margin() const noexcept { return _margin; }
    void setBorder(std::optional<QColor> border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _margin;
    TextStyle _style;
    std::optional<QColor> _border;
    std::optional<QrPainter> _painter;
    QString _message;
};

}  // namespace orlun
