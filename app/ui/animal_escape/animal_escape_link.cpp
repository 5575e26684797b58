/*
 * Stores the new place before notifying, so a listener reads it.
 */
#include "ui/animal_escape/animal_escape_link.h"

namespace orlun {

void AnimalEscapeLink::setValue(AnimalPlace place) {
    if (place == _place) return;
    _place = place;
    notifyChanged();
}

}  // namespace orlun
