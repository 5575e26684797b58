/*
 * Turns a window size into the measures a layout needs. The band height from a stored value, a
 * drag or the window height passes through fitBand(), which settles what the window has room for.
 */
#include "widgets/desk_geom.h"

#include <algorithm>
#include <cmath>

namespace orlun {

double DeskGeom::fitBand(double wanted, double height, double mainMin) {
    if (wanted <= smallBand) return smallBand;
    // With height 700 and mainMin 350 the limit is min(350, 294) = 294. At height 600 it is
    // min(300, 194) = 194, under 196, so the band is small.
    const double limit = std::min(std::floor(height / 2),
                                  std::floor(height - titleHeight - statusHeight - mainMin));
    if (limit < minFullBand) return smallBand;
    return std::round(std::clamp(wanted, minFullBand, limit));
}

double DeskGeom::dragBand(double dragged, double height, double mainMin) {
    // The threshold is the midpoint of the small and the smallest full band: (72 + 196) / 2 = 134.
    if (dragged < 134) return smallBand;
    return fitBand(dragged, height, mainMin);
}

DeskGeom DeskGeom::of(QSizeF size, std::optional<bool> small, std::optional<double> bandHeight,
                      double mainMin) {
    const double h = size.height();
    double wanted = 0;
    if (bandHeight) {
        wanted = *bandHeight;
    } else if (h < 620) {
        wanted = 72;
    } else if (h < 760) {
        wanted = 196;
    } else if (h < 1000) {
        wanted = 248;
    } else {
        wanted = 300;
    }
    double band = fitBand(wanted, h, mainMin);
    if (small == true) {
        band = smallBand;
    } else if (small == false && band == smallBand) {
        // Asking for the full band retries with its minimum, yet the result stays small when 196
        // does not fit.
        band = fitBand(minFullBand, h, mainMin);
    }
    DeskGeom g;
    g.width = size.width();
    g.height = h;
    g.mainMin = mainMin;
    g.band = band;
    g.side = sideFor(size.width());
    g.right = size.width() >= 1600 ? rightWidth : 0;
    return g;
}

double DeskGeom::mainMinFor(double side, double headTextHeight) {
    if (side == narrowSide) return 350;
    const double h = headTextHeight;
    // A heading height of 20 gives 20 + 16 + 144 + 36 + 13 + 108 + 6 = 343.
    return h + 16 + 144 + (std::max(h, 16.0) + 16) + 13 + 108 + 6;
}

}  // namespace orlun
