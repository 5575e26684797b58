#pragma once
// The pill button of the desktop screens: height 30 (small: 26), optional icon, bold label,
// a press ripple. Primary buttons are filled with the accent (given, else the palette's);
// others with the surface colour and a border. Without an action the button is drawn at
// 40 % opacity and ignores the pointer. Thread: main thread.

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "widgets/ink_ripple.h"
#include "widgets/or_palette.h"

namespace orlun {

struct DeskButtonLook {
    QColor fill;
    QColor outline;
    QColor ink;
};

class DeskButton : public QAbstractButton {
    Q_OBJECT
public:
    DeskButton(QString label, std::function<void()> onTap, QString icon = {},
               bool primary = false, bool small = false,
               std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool primary() const noexcept { return _primary; }
    // The label colour of a plain button (none: the text colour).
    void setInk(std::optional<QColor> ink);
    // Fill, outline and ink for a palette.
    DeskButtonLook look(const OrPalette& palette) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
    QString _icon;
    bool _primary;
    bool _small;
    std::optional<QColor> _accent;
    std::optional<QColor> _ink;
    InkRipple _ripple;
};

}  // namespace orlun
