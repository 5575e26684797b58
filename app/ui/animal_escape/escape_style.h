#pragma once
// How each animal kind makes its trip between the record and the band: its way of
// travelling and the numbers of its crouch, leap and run. Constant table; any thread.

#include <QString>

namespace orlun {

// The way a kind travels, in table order.
enum class EscapeGo { run, scurry, hops, roll, fly };

// "_Go.run", "_Go.scurry", … noexcept beyond allocation.
QString toString(EscapeGo go);

// A unit is the size of the band spot (at least 1 px).
struct EscapeStyle {
    EscapeGo go = EscapeGo::run;
    double crouch = 0;      // s, length of the crouch
    double leap = 0;        // s, base length of the leap
    double leapHeight = 0;  // units, extra height of the leap arc
    double reach = 0;       // units the leap covers; for fly a share of the distance
    double speed = 0;       // units per second on the floor
    double rate = 0;        // gait clip cycles per second while travelling
    double bob = 0;         // pose dy of the body dip after a landing

    // The row of a kind id; the cat's row for an id that is not in the table. noexcept.
    static const EscapeStyle& of(const QString& kindId) noexcept;
};

}  // namespace orlun
