/*
 * Maps each place to a fixed text; a value outside the enum falls past the switch and gives an
 * empty string.
 */
#include "ui/animal_escape/animal_place.h"

namespace orlun {

QString toString(AnimalPlace place) {
    switch (place) {
        case AnimalPlace::record: return QStringLiteral("AnimalPlace.record");
        case AnimalPlace::moving: return QStringLiteral("AnimalPlace.moving");
        case AnimalPlace::band: return QStringLiteral("AnimalPlace.band");
    }
    return {};
}

}  // namespace orlun
