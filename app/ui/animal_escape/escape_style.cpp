/*
 * Looks up the numbers that shape a kind's trip and gives each way of travelling a text name. The
 * rows sit in one static table, so the references handed out stay valid while the program runs and
 * callers share the same row.
 */
#include "ui/animal_escape/escape_style.h"

#include <array>
#include <utility>

namespace orlun {

QString toString(EscapeGo go) {
    switch (go) {
        case EscapeGo::run: return QStringLiteral("_Go.run");
        case EscapeGo::scurry: return QStringLiteral("_Go.scurry");
        case EscapeGo::hops: return QStringLiteral("_Go.hops");
        case EscapeGo::roll: return QStringLiteral("_Go.roll");
        case EscapeGo::fly: return QStringLiteral("_Go.fly");
    }
    // Reached only by a value outside the enum; the result is a null string.
    return {};
}

const EscapeStyle& EscapeStyle::of(const QString& kindId) noexcept {
    using G = EscapeGo;
    //                                         go         crouch leap  height reach speed rate  bob
    static const std::array<std::pair<const char*, EscapeStyle>, 8> rows{{
        {"cat", {G::run, 0.2, 0.5, 0.95, 2.6, 5.6, 3.2, 0.1}},
        {"fatcat", {G::run, 0.24, 0.46, 0.5, 1.9, 4.6, 2.6, 0.17}},
        {"shiba", {G::run, 0.16, 0.46, 0.75, 2.5, 6.2, 3.5, 0.1}},
        {"dachs", {G::run, 0.16, 0.4, 0.42, 2.2, 4.8, 4.2, 0.1}},
        {"hamster", {G::scurry, 0.1, 0.36, 0.45, 1.5, 5.0, 7.0, 0.1}},
        {"rabbit", {G::hops, 0.16, 0.44, 1.0, 2.4, 4.6, 2.8, 0.1}},
        {"hedgehog", {G::roll, 0.26, 0.42, 0.5, 1.6, 4.4, 1.0, 0.1}},
        {"duck", {G::fly, 0.22, 0.85, 0.55, 0.72, 3.4, 2.6, 0.1}},
    }};
    // Whole ids are compared, case included, so "fatcat" cannot match "cat".
    for (const auto& [id, style] : rows)
        if (kindId == QLatin1String(id)) return style;
    // The fallback goes by position: the cat's row has to stay first.
    return rows[0].second;
}

}  // namespace orlun
