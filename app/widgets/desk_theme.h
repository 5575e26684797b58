#pragma once
// The theme of a window: Qt's palette built from an OrPalette, with the palette and the
// desktop colours of the same brightness attached. buildTheme gives the base theme,
// buildDeskTheme the desktop one (desktop font, tooltips, compact density).
//
// DeskTheme publishes the current theme for a widget subtree (see scope_lookup.h): the
// root view creates one as a child of the window and switches it between dark and light;
// both extensions always switch together. Thread: main thread.

#include <QFont>
#include <QPalette>
#include <QPointer>

#include "core/observable.h"
#include "widgets/desk_colors.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

class QWidget;

namespace orlun {

struct ThemeData {
    QPalette qt;                 // colour roles for Qt's own widgets
    OrPalette palette = OrPalette::light();  // the attached palette
    std::optional<DeskColors> desk;  // attached by buildDeskTheme only
    std::optional<QFont> font;       // the desktop font (buildDeskTheme)
    // Tooltips (buildDeskTheme): background, corner radius, padding, text and delay.
    QColor tooltipBg = argb(0xFF1B2733);
    double tooltipRadius = 5;
    double tooltipPadH = 8;
    double tooltipPadV = 3;
    TextStyle tooltipText = ds(11).withColor(Qt::white);
    int tooltipDelayMs = 500;
    bool compact = false;
};

ThemeData buildTheme(const OrPalette& palette);
ThemeData buildDeskTheme(const OrPalette& palette);

class DeskTheme : public Observable {
    Q_OBJECT
public:
    // Publishes a theme for `root`'s subtree (this object becomes root's child).
    explicit DeskTheme(QWidget* root, bool dark = false);

    const ThemeData& data() const noexcept { return _data; }
    const OrPalette& palette() const noexcept { return _data.palette; }
    const DeskColors& desk() const noexcept { return *_data.desk; }
    bool isDark() const noexcept { return _data.palette.isDark; }

    // Switches palette and desktop colours together, re-applies Qt's palette and font to
    // the root and emits changed() when the brightness differs.
    void setDark(bool dark);

    // The nearest theme above `widget`. A missing theme is a programming error: it is
    // asserted, and release builds fall back to a process-wide light theme.
    static DeskTheme& of(const QWidget* widget);

private:
    void apply();
    QPointer<QWidget> _root;
    ThemeData _data;
};

}  // namespace orlun
