/*
 * Builds the table of kinds on first use and answers lookups from it. The references, spans and
 * clip pointers handed out point into that one static vector, which must not change after it is
 * built. Whether a kind is a bird is not stored in its row but asked of the rig table through its
 * shape, and this decides which extra clips it can reach.
 */
#include "ui/animals/animal_kind.h"

#include <algorithm>

#include "ui/animals/rig_table.h"

namespace orlun {

namespace {

using Acts = std::vector<std::pair<QString, std::string>>;
using Names = std::vector<QString>;

// The display names are Japanese, so the literals are decoded as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// The rows are filled by position in the order of the struct's fields. Many neighbours share a
// type, so a swapped pair still compiles: the three name lists are run, sit and stop acts, and the
// numbers are scale, outline and, after the flag, idle rate.
std::vector<AnimalKind> makeKinds() {
    const Acts catActs{{s("jump"), "JUMP"}, {s("hiss"), "HISS"}, {s("punch"), "PUNCH"}, {s("stretch"), "STRETCH"}};
    const Acts dogActs{{s("jump"), "JUMP"}, {s("paw"), "PAW"}, {s("stretch"), "STRETCH"}, {s("bark"), "BARK"}};
    const QString jump = s("jump"), punch = s("punch"), hiss = s("hiss"), stretch = s("stretch"),
                  paw = s("paw"), bark = s("bark"), standup = s("standup"), ears = s("ears"),
                  roll = s("roll"), hop = s("hop"), flap = s("flap"), peck = s("peck");
    std::vector<AnimalKind> k;
    // The cat has to stay first, because animalKindOf() falls back to the front row.
    k.push_back({s("cat"), s("猫"), "CAT", "GALLOP", "WALK", "SIT", "LOOK", stretch, catActs,
                 Names{jump, jump, punch, hiss}, Names{stretch, punch, hiss, stretch}, Names{punch, hiss},
                 0.7866666666666666, 0.029661016949152543, false, 0.25});
    k.push_back({s("fatcat"), s("ぽっちゃり猫"), "FATCAT", "GALLOP", "WALK", "SIT", "LOOK", stretch, catActs,
                 Names{jump, punch, hiss}, Names{stretch, punch, hiss, stretch}, Names{punch, hiss},
                 0.7466666666666667, 0.03125, false, 0.25});
    k.push_back({s("shiba"), s("柴犬"), "DOG", "GALLOP", "WALK", "SIT", "LOOK", stretch, dogActs,
                 Names{jump, jump, stretch}, Names{paw, stretch, bark, bark}, Names{bark},
                 0.7466666666666667, 0.028571428571428574, false, 0.25});
    k.push_back({s("dachs"), s("ダックスフント"), "DACHS", "GALLOP", "WALK", "SIT", "LOOK", stretch, dogActs,
                 Names{jump, stretch}, Names{paw, stretch, bark, bark}, Names{bark}, 0.72,
                 0.02962962962962963, false, 0.25});
    // One clip serves both gaits here, and this is the only row with scurry set.
    k.push_back({s("hamster"), s("ハムスター"), "HAMSTER", "HAM_RUN", "HAM_RUN", "NIBBLE", "LOOK", stretch,
                 Acts{{standup, "STANDUP"}, {jump, "JUMP"}, {stretch, "STRETCH"}}, Names{jump, standup},
                 Names{standup, stretch}, Names{standup}, 1.4333333333333333, 0.013953488372093023, true,
                 0.24});
    k.push_back({s("rabbit"), s("うさぎ"), "RABBIT", "GALLOP", "GALLOP", "SIT", "LOOK", stretch,
                 Acts{{ears, "EARS"}, {jump, "JUMP"}, {stretch, "STRETCH"}}, Names{jump, jump},
                 Names{ears, ears, stretch}, Names{ears}, 1.0, 0.02, false, 0.25});
    // The stop acts are empty, so code choosing from that list must allow for none. The stretch
    // act is standup, although the kind also has a stretch.
    k.push_back({s("hedgehog"), s("ハリネズミ"), "HEDGEHOG", "GALLOP", "WALK", "CURL", "LOOK_STAND", standup,
                 Acts{{standup, "STANDUP"}, {jump, "JUMP"}, {roll, "ROLL"}, {stretch, "STRETCH"}},
                 Names{jump, roll}, Names{standup, roll, stretch}, Names{}, 1.4333333333333333,
                 0.013953488372093023, false, 0.25});
    k.push_back({s("duck"), s("アヒル"), "DUCK", "DUCK_RUN", "DUCK_WALK", "DUCK_SIT", "DUCK_LOOK", flap,
                 Acts{{flap, "DUCK_FLAP"}, {peck, "DUCK_PECK"}, {hop, "DUCK_HOP"}, {stretch, "DUCK_STRETCH"}},
                 Names{hop, flap}, Names{flap, peck, peck, stretch}, Names{peck}, 1.0, 0.02, false, 0.25});
    return k;
}

const std::vector<AnimalKind>& kinds() {
    // A local static is initialised once, even when several threads make the first call together.
    static const std::vector<AnimalKind> table = makeKinds();
    return table;
}

}  // namespace

const std::string* AnimalKind::actClip(const QString& act) const noexcept {
    // The match is exact, and the pointer leads into this kind's own list, so it lasts only as
    // long as that list is unchanged. "roll" finds a clip for the hedgehog and nullptr for the
    // cat.
    for (const auto& [name, clip] : acts)
        if (name == act) return &clip;
    return nullptr;
}

bool AnimalKind::duck() const { return rigTable().shape(shape).duck; }

std::vector<std::string> AnimalKind::reachableClips() const {
    std::vector<std::string> clips{gallopClip, walkClip, sitClip, lookClip};
    for (const auto& act : acts) clips.push_back(act.second);
    // These two are needed even where the kind's own gaits use other clips, as the hamster's do; a
    // bird never gets them.
    if (!duck()) {
        clips.push_back("WALK");
        clips.push_back("GALLOP");
    }
    // Duplicates are dropped while first-seen order is kept: the hamster's nine entries name
    // HAM_RUN twice and leave eight.
    std::vector<std::string> unique;
    for (const std::string& c : clips)
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    return unique;
}

std::span<const AnimalKind> animalKinds() { return kinds(); }

const AnimalKind& animalKindOf(const QString& id) {
    // No row has the id "dog", so it is translated before the search; otherwise it would end up as
    // the cat.
    const QString wanted = id == QLatin1String("dog") ? QStringLiteral("shiba") : id;
    for (const AnimalKind& kind : kinds())
        if (kind.id == wanted) return kind;
    return kinds().front();
}

}  // namespace orlun
