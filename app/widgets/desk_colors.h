#pragma once
// The five desktop colours of a theme, one set per brightness. Thread: main thread.

#include <QColor>

class QWidget;

namespace orlun {

struct DeskColors {
    QColor panel;     // side menu, status bar and right panel background
    QColor titleBar;  // title bar background
    QColor hover;     // hover tint of rows and menu entries
    QColor selected;  // selection tint of rows and menu entries
    QColor red;       // a red kept in both sets

    static const DeskColors& dark();
    static const DeskColors& light();
    // The set of the theme that covers `widget` (see DeskTheme::of).
    static const DeskColors& of(const QWidget* widget);
};

}  // namespace orlun
