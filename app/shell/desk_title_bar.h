#pragma once
// The 32 px strip in place of the system title bar: the name area (96 px left free for the
// window buttons, the application icon, 8 px, "Orlun Player") of the width it was made
// with, then empty space. Dragging anywhere on it moves the window; a double click
// maximises the window or restores a maximised one. Thread: main thread.

#include <QPoint>
#include <QWidget>
#include <optional>

namespace orlun {

class DeskTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;
    static constexpr int buttonsSpace = 96;

    // 220 beside the wide side menu, 160 beside the narrow one.
    explicit DeskTitleBar(double nameWidth, QWidget* parent = nullptr);

    double nameWidth() const noexcept { return _nameWidth; }
    void setNameWidth(double width);
    // Where the application icon is drawn, in the bar's coordinates.
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double _nameWidth;
    std::optional<QPoint> _pressAt;
};

}  // namespace orlun
