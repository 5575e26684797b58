#include "ui/animal_escape/animal_escape_link.h"

namespace orlun {

QString toString(AnimalPlace place) {
    switch (place) {
        case AnimalPlace::record: return QStringLiteral("AnimalPlace.record");
        case AnimalPlace::moving: return QStringLiteral("AnimalPlace.moving");
        case AnimalPlace::band: return QStringLiteral("AnimalPlace.band");
    }
    return {};
}

void AnimalEscapeLink::setValue(AnimalPlace place) {
    if (place == _place) return;
    _place = place;
    notifyChanged();
}

}  // namespace orlun
