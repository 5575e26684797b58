#pragma once
// A choice chip of the design page: 12 px text in a rounded box (radius 14, padding 12 by
// 5); selected chips are filled and outlined in the accent colour with bold on-accent text,
// the others only outlined in the line colour. A click runs onTap. Thread: main thread.

#include <QWidget>
#include <functional>

namespace orlun {

class DesignChip : public QWidget {
    Q_OBJECT
public:
    DesignChip(QString label, bool selected, std::function<void()> onTap,
               QWidget* parent = nullptr);

    const QString& label() const noexcept { return _label; }
    bool selected() const noexcept { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _label;
    bool _selected;
    std::function<void()> _onTap;
};

}  // namespace orlun
