#pragma once
// A plain-text label in one text style and colour, the way every screen writes its own
// texts (file names and tags are never read as markup). Thread: main thread.

#include <QString>

class QColor;
class QLabel;
class QWidget;

namespace orlun {

struct TextStyle;

QLabel* styledLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent = nullptr,
                    bool wrap = false);

}  // namespace orlun
