#pragma once
// The geometry of the cover flow: which queue entries show around the queue position in the
// middle, and each cover's size, place, opacity, shade and turn; and the glide that follows
// the current song. Pure values; thread: any.

#include <QRectF>
#include <QTransform>
#include <vector>

namespace orlun {

struct CoverSlot {
    int index = 0;        // queue index
    double offset = 0;    // index - position
    double distance = 0;  // |offset|
    int side = 0;         // -1 left, 1 right, 0 centre
    bool hidden = false;  // laid out transparent and not clickable
    double size = 0;      // shown side u
    double shift = 0;     // distance of the centre from the middle
    double opacity = 0;
    bool front = false;
    double radius = 0;    // corner radius in the unscaled d x d space
    double shade = 1;     // brightness factor of red, green and blue
    double turn = 0;      // degrees about the vertical axis
    QRectF box;           // u x u, in the view
    bool clickable = false;
};

struct CoverFlowLayout {
    static constexpr double minCover = 20;
    static constexpr double perspective = 1.0 / 900;

    // Covers per side: floor(((W - d) / 2) / (0.52 d)) within 1..4.
    static int perSide(double width, double cover) noexcept;
    // The covers around `pos`, in paint order (farthest first, ties by ascending index).
    // `count` entries in the queue, `current` the playing index.
    static std::vector<CoverSlot> place(double width, double height, double cover, double pos,
                                        int count, int current);
    // Maps the cover's unscaled d x d square (origin at its top left) into the view.
    static QTransform transformOf(const CoverSlot& slot, double cover);
};

// The glide of the middle position toward the current index (420 ms, ease-out cubic).
struct CoverGlide {
    static constexpr double durationMs = 420;
    double from = 0;
    double to = 0;
    bool started = false;

    // The middle position at animation value `t` (0..1).
    double pos(double t) const noexcept;
    // Follows the current index `index` from the present animation value `t`; answers true
    // when a new glide starts (its animation restarts from 0).
    bool follow(int index, double t) noexcept;
};

}  // namespace orlun
