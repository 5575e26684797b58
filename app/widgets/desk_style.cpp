/*
 * Wraps Qt's Fusion style and replaces one hint, the tooltip delay, with the default value of
 * ThemeData; other hints go to the base style.
 */
#include "widgets/desk_style.h"

#include <QApplication>

#include "widgets/desk_theme.h"

namespace orlun {

DeskStyle::DeskStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

int DeskStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) return ThemeData{}.tooltipDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// QApplication takes ownership of the style.
void installDeskStyle() { QApplication::setStyle(new DeskStyle()); }

}  // namespace orlun
