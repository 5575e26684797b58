#pragma once
// A text in a style wrapped to at most `maxLines` lines, the last one cut with an ellipsis
// when the text goes on (the big titles of the album and artist screens).
// Thread: main thread.

#include <QWidget>
#include <functional>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(QString text, TextStyle style, int maxLines, QWidget* parent = nullptr);

    const QString& text() const noexcept { return _text; }
    void setText(const QString& text);
    // The lines shown at `width` (the last one already cut when needed).
    QStringList linesFor(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
    int _maxLines;
};

}  // namespace orlun
