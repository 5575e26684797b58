#pragma once
// BandIcon: an icon button of the play band. A 3 px padded box around the icon; a soft
// rounded background while hovered; the label as its tooltip; a click anywhere on the box
// calls the tap action. Thread: main thread; nothing here throws.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace orlun {

class BandIcon : public QWidget {
    Q_OBJECT
public:
    // `icon`: SVG text of a DeskIcons icon. `color` none: the palette's text colour.
    BandIcon(QString icon, QString label, std::function<void()> onTap, double size,
             std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setLabel(const QString& label);
    void setColor(std::optional<QColor> color);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

    const QString& icon() const noexcept { return _icon; }
    const QString& label() const noexcept { return _label; }
    const std::optional<QColor>& color() const noexcept { return _color; }
    bool hovered() const noexcept { return _hover; }
    // The colour the icon is drawn in now.
    QColor shownColor() const;
    QSize sizeHint() const override;
    // The side of the padded box around an icon of `size`. noexcept.
    static int boxSide(double size) noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _icon;
    QString _label;
    std::function<void()> _onTap;
    double _size;
    std::optional<QColor> _color;
    bool _hover = false;
    bool _pressed = false;
};

}  // namespace orlun
