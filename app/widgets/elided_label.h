#pragma once
// One line of text in a text style, cut with an ellipsis when narrower than the text; it
// gives up width before its neighbours do. Thread: main thread.

#include <QWidget>
#include <functional>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // `ink` picks the colour from the palette when the style has none.
    ElidedLabel(QString text, TextStyle style,
                std::function<QColor(const OrPalette&)> ink, QWidget* parent = nullptr);

    const QString& text() const noexcept { return _text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
    std::function<QColor(const OrPalette&)> _ink;
};

}  // namespace orlun
