#pragma once
// A colour dot of the design page: a 24 px circle filled with a diagonal gradient from its
// colour (top left) to its second colour (bottom right), or with one of the two swatch
// gradients; an accent ring of 2.5 px when selected, else a faint 1 px line. The label shows
// as a tooltip; a click runs onTap. Thread: main thread.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace orlun {

enum class DotFill {
    colors,     // colour to second colour
    rainbow,    // the random swatch: a sweep through the swatch colours
    automatic,  // the auto swatch: yellow, orange, blue from top to bottom, a picture icon
};

struct DesignDotLook {
    QColor color;
    std::optional<QColor> second;
    DotFill fill = DotFill::colors;
};

class DesignDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int size = 24;

    DesignDot(QString label, DesignDotLook look, bool selected, std::function<void()> onTap,
              QWidget* parent = nullptr);

    const QString& label() const noexcept { return _label; }
    const DesignDotLook& look() const noexcept { return _look; }
    bool selected() const noexcept { return _selected; }
    QSize sizeHint() const override { return QSize(size, size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _label;
    DesignDotLook _look;
    bool _selected;
    std::function<void()> _onTap;
};

}  // namespace orlun
