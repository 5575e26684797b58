#pragma once
// A link back: a left chevron, 6 px and the label, both dim; a hand pointer; a tap runs
// the action. Thread: main thread.

#include <QAbstractButton>
#include <functional>

namespace orlun {

class BackLink : public QAbstractButton {
    Q_OBJECT
public:
    BackLink(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _onTap;
};

}  // namespace orlun
