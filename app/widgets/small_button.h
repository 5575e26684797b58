#pragma once
// The small outlined pill button (26 px): a leading icon, a bold label and a trailing icon,
// each optional, with a press ripple. Its action gets the point 4 px below the button's
// bottom-left corner in window coordinates, where a drop-down menu opens.
// Thread: main thread.

#include <QAbstractButton>
#include <functional>

#include "widgets/ink_ripple.h"

namespace orlun {

// The point 4 px below `widget`'s bottom-left in its window (the origin before layout).
QPointF menuPointBelow(const QWidget* widget);

class SmallButton : public QAbstractButton {
    Q_OBJECT
public:
    SmallButton(QString label, QString leadingIcon, QString trailingIcon,
                std::function<void(QPointF)> onTap, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _leading;
    QString _trailing;
    std::function<void(QPointF)> _onTap;
    InkRipple _ripple;
};

}  // namespace orlun
