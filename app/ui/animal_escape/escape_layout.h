#pragma once
// One trip laid out for the spots of the moment: where it starts and ends, the leap's two
// points and the timed segments. Computed afresh on every question; value; any thread.

#include <QString>
#include <vector>

#include "ui/animal_escape/animal_spot.h"

namespace orlun {

// One timed piece of a trip: "prep", "travel", "crouch", "leap" or "settle".
struct EscapeSeg {
    QString name;
    double seconds = 0;
    bool operator==(const EscapeSeg&) const = default;
};

struct EscapeLayout {
    double direction = 1;  // +1 when the target lies right of the start (or straight above)
    double distance = 0;   // horizontal, not negative
    AnimalSpot start;
    AnimalSpot target;
    double floor = 0;      // y of the band spot: the line the animal runs along
    double unit = 1;       // band spot size, at least 1
    bool leaps = false;    // the trip has a crouch and leap part
    QPointF leapStart, leapEnd;
    std::vector<EscapeSeg> segments;
    double run = 0;        // horizontal distance covered on the floor

    double total() const noexcept {
        double sum = 0;
        for (const EscapeSeg& s : segments) sum += s.seconds;
        return sum;
    }
};

}  // namespace orlun
