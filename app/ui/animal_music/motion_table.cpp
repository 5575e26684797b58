/*
 * Holds the fixed tables that combos() and tick() look up. Each is built on first use and never
 * changed, so the spans and references handed out stay valid while the program runs.
 */
#include "ui/animal_music/motion_table.h"

#include <algorithm>

namespace orlun {

// One body act is enough; it makes combos() scale the row by bigRate instead of quirkRate.
bool ComboRow::body() const noexcept {
    return std::any_of(acts.begin(), acts.end(), isBodyAct);
}

std::span<const ComboRow> comboRows() {
    using A = MotionAct;
    // Labels must be unique, since the engine counts matches by label.
    static const std::vector<ComboRow> rows{
        {QStringLiteral("全部"), bandSet({0, 1, 2, 3}), {A::roll, A::bigJump}, 2.0, std::nullopt},
        {QStringLiteral("低+中高+高"), bandSet({0, 2, 3}), {A::bigJump}, 2.0, A::smallJump},
        {QStringLiteral("低+高"), bandSet({0, 3}), {A::bigJump, A::roll}, 3.0, std::nullopt},
        {QStringLiteral("低+中高"), bandSet({0, 2}), {A::smallJump}, 3.0, std::nullopt},
        {QStringLiteral("中低+中高"), bandSet({1, 2}), {A::look}, 6.0, std::nullopt},
        {QStringLiteral("中高だけ"), bandSet({2}), {A::nod}, 8.0, std::nullopt},
        {QStringLiteral("高だけ"), bandSet({3}), {A::wag}, 8.0, std::nullopt},
    };
    return rows;
}

const TypeStyle& typeStyle(SongType type) {
    // Indexed by SongType, so the entries must keep the order of its values.
    static const std::array<TypeStyle, 5> styles{{
        {{}, 1.5, 1.0, 1.15, false},  // fierce
        {{}, 1.0, 1.0, 1.0, false},   // groovy
        {{}, 0.5, 1.0, 1.0, true},    // calm
        {{}, 1.0, 1.5, 1.0, false},   // sparkly
        {{}, 1.0, 1.0, 1.1, false},   // heavyBass
    }};
    return styles[size_t(type)];
}

// The engine copies these, so setActGap() leaves the defaults alone.
const ActGaps& defaultActGaps() {
    // bigJump, smallJump, roll, stretch, look, nod, wag, drop
    static const ActGaps gaps{0.5, 0.5, 0.9, 2.4, 0.7, 1.5, 1.5, 0.9};
    return gaps;
}

}  // namespace orlun
