#pragma once
// The one shared answer to "where is the animal now": the desk shell makes it when it first
// lays out the band and keeps it for its whole life; the escape overlay writes it, the play
// band reads it and rebuilds on changed(), so that exactly one of the band animal, the
// record animal and the overlay's animal shows. Main thread; nothing throws.

#include "core/observable.h"
#include "ui/animal_escape/animal_place.h"

namespace orlun {

class AnimalEscapeLink : public Observable {
    Q_OBJECT
public:
    explicit AnimalEscapeLink(AnimalPlace place, QObject* parent = nullptr) noexcept
        : Observable(parent), _place(place) {}

    AnimalPlace value() const noexcept { return _place; }
    // Emits changed() only when the place differs.
    void setValue(AnimalPlace place);

private:
    AnimalPlace _place;
};

}  // namespace orlun
