#pragma once
// The geometry of the desktop window: the play band's height, the side menu's width and the
// docked right panel's width, all from the window size. Pure values; computed on every
// layout pass. Thread: any.

#include <QSizeF>
#include <optional>

namespace orlun {

struct DeskGeom {
    static constexpr double titleHeight = 32;
    static constexpr double statusHeight = 24;
    static constexpr double smallBand = 72;
    static constexpr double minFullBand = 196;
    static constexpr double wideSide = 220;
    static constexpr double narrowSide = 64;
    static constexpr double rightWidth = 320;

    double width = 0;
    double height = 0;
    double mainMin = 0;
    double band = smallBand;
    double side = narrowSide;
    double right = 0;

    // A band height for the wanted one: 72, or 196 up to the room the window leaves.
    static double fitBand(double wanted, double height, double mainMin);
    // The band for a resize drag: below 134 the small band, else fitBand.
    static double dragBand(double dragged, double height, double mainMin);
    // The geometry of a window: `small` is the user's band toggle (none: automatic),
    // `bandHeight` a stored or dragged band height.
    static DeskGeom of(QSizeF size, std::optional<bool> small,
                       std::optional<double> bandHeight, double mainMin);
    // The side menu's width for a window width.
    static double sideFor(double width) { return width >= 1100 ? wideSide : narrowSide; }
    // The height the side menu needs below the band, given its heading text height.
    static double mainMinFor(double side, double headTextHeight);

    // Top of the side menu, main area and right panel.
    double mainTop() const { return titleHeight + band; }
    // Bottom of the same (the status bar's top).
    double mainBottom() const { return height - statusHeight; }
    double mainWidth() const { return width - side - right; }
};

}  // namespace orlun
