/*
 * Builds the dark and the light palette once each, on first use, and hands out references to those
 * constant instances, so callers may keep the reference. of() leaves the choice between palettes
 * to the theme that covers the widget.
 */
#include "widgets/or_palette.h"

#include "widgets/desk_theme.h"

namespace orlun {

const OrPalette& OrPalette::dark() {
    // Values are matched to the fields of OrPalette by position alone. Most neighbours share a
    // type, so a swapped or misplaced colour still compiles; a new field needs its value at the
    // same place in both palettes.
    static const OrPalette p{
        true,
        argb(0xFF0B141D), argb(0xFF13212D), argb(0xFF101C27), argb(0xFF243A4C),
        argb(0xFFE8F2F8), argb(0xFF9CB3C3), argb(0xFF7CC2E6), argb(0xFF06202F),
        argb(0xFF1F3A4F), argb(0xFFFFB4AB), argb(0xFFFFB85C), argb(0xFF3A2A12),
        argb(0xFFFFD8A0), argb(0xFF7FD8A4),
        {argb(0xFF0F1C2F), argb(0xFF0A121F)},
        argb(0xFFEEF4FF), argb(0xFF93A6C4), argb(0xFF38B6FF), argb(0xFF24344D),
        {argb(0xFF5FD0FF), argb(0xFF5FD0FF), argb(0xFF5FD0FF)},
        argb(0xBF5FD0FF)};
    return p;
}

const OrPalette& OrPalette::light() {
    static const OrPalette p{
        false,
        argb(0xFFF5F9FC), argb(0xFFFFFFFF), argb(0xFFEAF3F9), argb(0xFFD6E5EF),
        argb(0xFF0F2433), argb(0xFF4B6475), argb(0xFF1D6A99), argb(0xFFFFFFFF),
        argb(0xFFDCEEFA), argb(0xFFB3261E), argb(0xFFA35A00), argb(0xFFFFF1DC),
        argb(0xFF6B3D00), argb(0xFF1B7A4B),
        {argb(0xFFF3F6FD), argb(0xFFE5EBF8)},
        argb(0xFF0F1E3D), argb(0xFF5A6B85), argb(0xFF1565D8), argb(0xFFDBE3F0),
        {argb(0xFFA6DDF9), argb(0xFF38B6FF), argb(0xFFA6DDF9)},
        argb(0x5938B6FF)};
    return p;
}

const OrPalette& OrPalette::of(const QWidget* widget) { return DeskTheme::of(widget).palette(); }

}  // namespace orlun
