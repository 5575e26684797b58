#pragma once
// Where the running animal of the full play band is: on the turntable's record, on its way
// (the escape overlay shows it), or in the band. Value; any thread.

#include <QString>

namespace orlun {

enum class AnimalPlace { record, moving, band };

// "AnimalPlace.record", "AnimalPlace.moving", "AnimalPlace.band". noexcept beyond allocation.
QString toString(AnimalPlace place);

}  // namespace orlun
