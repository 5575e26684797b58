#pragma once
// A current value that opens a menu of choices: the dim label, 4 px and a down chevron; a
// hand pointer; the action gets the point 4 px below the bottom-left corner in window
// coordinates. Thread: main thread.

#include <QAbstractButton>
#include <functional>

namespace orlun {

class SmallButtonLike : public QAbstractButton {
    Q_OBJECT
public:
    SmallButtonLike(QString label, std::function<void(QPointF)> onTap, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPointF)> _onTap;
};

}  // namespace orlun
