/*
 * Supplies two fixed colour sets, each built on first use and shared by reference, and looks up
 * the one in force through the widget's theme.
 */
#include "widgets/desk_colors.h"

#include "widgets/desk_theme.h"
#include "widgets/or_palette.h"

namespace orlun {

const DeskColors& DeskColors::dark() {
    // Hover and selected are translucent: alpha 0x12 is about 7 %, 0x26 about 15 %.
    static const DeskColors c{argb(0xFF0E1924), argb(0xFF0A1119), argb(0x127CC2E6),
                              argb(0x267CC2E6), argb(0xFFC42B1C)};
    return c;
}

const DeskColors& DeskColors::light() {
    static const DeskColors c{argb(0xFFEEF4F9), argb(0xFFE7EEF6), argb(0x121D6A99),
                              argb(0x241D6A99), argb(0xFFC42B1C)};
    return c;
}

const DeskColors& DeskColors::of(const QWidget* widget) { return DeskTheme::of(widget).desk(); }

}  // namespace orlun
