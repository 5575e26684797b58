#pragma once
// The constant tables of the motion analysis: the default act durations, the onset
// patterns (combo rows) that become acts at a target rate, and the style of each song
// type. Pure; any thread.

#include <QHash>
#include <QString>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "ui/animal_music/motion_act.h"
#include "ui/animal_music/song_type.h"

namespace orlun {

struct ComboRow {
    QString label;
    unsigned bands = 0;  // set of band numbers: bit i for band i
    std::vector<MotionAct> acts;
    double rate = 0;  // target acts per minute
    std::optional<MotionAct> followUp;  // fired 0.6 s after the row's act

    // The row's acts contain a body act.
    bool body() const noexcept;
};

struct TypeStyle {
    QHash<QString, double> rowBoost;  // extra rate factor per row label (1 when absent)
    double bigRate = 1;                // rate factor of body rows
    double quirkRate = 1;              // rate factor of quirk rows
    double speed = 1;                  // base speed factor
    bool calm = false;                 // raises the low-energy threshold by 1.6
};

// The bit set of a list of band numbers.
constexpr unsigned bandSet(std::initializer_list<int> bands) noexcept {
    unsigned out = 0;
    for (int b : bands) out |= 1u << b;
    return out;
}

// Searched in order; a group matches the first row whose band set equals its own.
std::span<const ComboRow> comboRows();
const TypeStyle& typeStyle(SongType type);

// Act durations in seconds, indexed by MotionAct, before the animal's clips override them.
using ActGaps = std::array<double, motionActCount>;
const ActGaps& defaultActGaps();

}  // namespace orlun
