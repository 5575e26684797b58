#pragma once
// The eight animal kinds: which rig shape and clips each draws, its acts, and its scale on
// screen. Constant table; any thread.

#include <QString>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orlun {

struct AnimalKind {
    QString id;    // the value stored in the "animal" setting
    QString name;  // display text key (Japanese; English through the text table)
    std::string shape;
    std::string gallopClip, walkClip, sitClip, lookClip;
    QString stretchAct;
    std::vector<std::pair<QString, std::string>> acts;  // act name to rig clip
    std::vector<QString> runActs, sitActs, stopActs;
    double scale = 0;    // body unit as a share of the view height
    double outline = 0;  // softening radius of the merged silhouette, in body units
    bool scurry = false;
    double idleRate = 0;  // cycles per second of the sit and look clips

    // The rig clip of an act, or nullptr when this kind cannot play it.
    const std::string* actClip(const QString& act) const noexcept;
    // Drawn by the bird rig: the shape entry is a bird. Throws std::out_of_range only if the
    // shape is missing from the rig table.
    bool duck() const;
    // Every rig clip this kind can show: its gait, sit and look clips, its act clips, and
    // the clips every quadruped reaches ("WALK" for the still pose, "GALLOP" for leaps).
    std::vector<std::string> reachableClips() const;
};

// The eight kinds in menu order: cat, fatcat, shiba, dachs, hamster, rabbit, hedgehog, duck.
std::span<const AnimalKind> animalKinds();

// The kind of an id: "dog" reads as "shiba"; exact, case-sensitive match; the cat for an id
// that matches no kind (the empty one too).
const AnimalKind& animalKindOf(const QString& id);

}  // namespace orlun
