#pragma once
// The two palettes of named colours every screen paints with (dark and light), fixed for
// the life of the process. Thread: main thread (the instances are immutable).

#include <QColor>
#include <array>

class QWidget;

namespace orlun {

struct OrPalette {
    bool isDark;
    QColor bg;           // window background, splash background
    QColor surface;      // dialogs, cards, menus, button boxes
    QColor surfaceAlt;   // quiet raised parts
    QColor border;       // outlines and dividers
    QColor text;         // main text and icons
    QColor textDim;      // secondary text
    QColor accent;       // accent: selection, check marks, active grips
    QColor accentInk;    // text and icons on accent fills
    QColor accentSoft;   // fill of a selected segment
    QColor danger;       // destructive actions and error texts
    QColor warn;         // warning texts and marks
    QColor warnBg;       // background of warning banners
    QColor warnText;     // text on warning banners
    QColor ok;           // success marks
    std::array<QColor, 2> bgGradient;  // top to bottom, behind player surfaces
    QColor bandText;
    QColor bandTextDim;
    QColor bandAccent;
    QColor seekTrack;
    std::array<QColor, 3> effectColors;
    QColor effectGlow;

    static const OrPalette& dark();
    static const OrPalette& light();
    // The palette of the theme that covers `widget` (see DeskTheme::of).
    static const OrPalette& of(const QWidget* widget);
};

// A colour from a 32-bit ARGB value.
inline QColor argb(quint32 v) { return QColor::fromRgba(v); }

}  // namespace orlun
