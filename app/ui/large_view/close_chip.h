#pragma once
// The "Esc to go back" chip of the large now-playing view: the `small` icon and the text in
// a faint rounded box; a click calls its action. Thread: main thread; nothing here throws.

#include <QWidget>
#include <functional>

namespace orlun {

class CloseChip : public QWidget {
    Q_OBJECT
public:
    explicit CloseChip(std::function<void()> onClick, QWidget* parent = nullptr);

    // "Esc to go back" / "Esc で戻る".
    static QString text();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onClick;
};

}  // namespace orlun
