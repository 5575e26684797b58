// The kind table, its lookup and the rig table entries the kinds reach.

#include <gtest/gtest.h>

#include "ui/animals/animal_controller.h"
#include "ui/animals/animal_kind.h"
#include "ui/animals/rig_table.h"

namespace orlun {
namespace {

TEST(AnimalKind, LookupReadsDogAsShibaAndFallsBackToTheCat) {
    const std::vector<std::pair<QString, QString>> cases{
        {"dog", "shiba"},  {"shiba", "shiba"}, {"Cat", "cat"},         {"", "cat"},
        {"penguin", "cat"}, {"duck", "duck"},  {"hedgehog", "hedgehog"}, {"DUCK", "cat"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(animalKindOf(id).id, expected) << id.toStdString();
}

TEST(AnimalKind, TableHoldsTheEightKindsInMenuOrder) {
    QStringList ids;
    for (const AnimalKind& k : animalKinds()) ids << k.id;
    EXPECT_EQ(ids, (QStringList{"cat", "fatcat", "shiba", "dachs", "hamster", "rabbit", "hedgehog", "duck"}));
    int ducks = 0;
    for (const AnimalKind& k : animalKinds()) ducks += k.duck() ? 1 : 0;
    EXPECT_EQ(ducks, 1);
    EXPECT_TRUE(animalKindOf("duck").duck());
    EXPECT_TRUE(animalKindOf("hamster").scurry);
    EXPECT_EQ(animalKindOf("hedgehog").stopActs.size(), 0u);
    EXPECT_EQ(animalKindOf("duck").actClip("jump"), nullptr);
    ASSERT_NE(animalKindOf("duck").actClip("hop"), nullptr);
    EXPECT_EQ(*animalKindOf("duck").actClip("hop"), "DUCK_HOP");
    // Softening radius in pixels per view height: 3.5/150 for the cats.
    EXPECT_NEAR(animalKindOf("cat").scale * animalKindOf("cat").outline, 3.5 / 150, 1e-12);
    EXPECT_NEAR(animalKindOf("shiba").scale * animalKindOf("shiba").outline, 3.2 / 150, 1e-12);
    EXPECT_NEAR(animalKindOf("hamster").scale * animalKindOf("hamster").outline, 3.0 / 150, 1e-12);
}

TEST(RigTable, HoldsEveryEntryTheKindsReachAndActsHaveDurations) {
    const RigTable& table = rigTable();
    EXPECT_EQ(table.names().size(), 40u);
    EXPECT_EQ(table.names().front(), "GALLOP");
    EXPECT_EQ(table.names().back(), "DUCK_STRETCH");
    for (const AnimalKind& k : animalKinds()) {
        EXPECT_TRUE(table.hasShape(k.shape)) << k.shape;
        for (const std::string& clip : k.reachableClips()) EXPECT_TRUE(table.hasClip(clip)) << clip;
        for (const auto& act : k.acts) {
            ASSERT_TRUE(table.hasClip(act.second));
            EXPECT_TRUE(table.clip(act.second).dur.has_value()) << act.second;
        }
        for (const auto& list : {k.runActs, k.sitActs, k.stopActs})
            for (const QString& act : list) EXPECT_NE(k.actClip(act), nullptr) << act.toStdString();
    }
    EXPECT_THROW(table.clip("TROT"), std::out_of_range);
    EXPECT_THROW(table.shape("GALLOP"), std::out_of_range);
    EXPECT_EQ(table.clip("JUMP").dur.value_or(0), 1.25);
    EXPECT_EQ(table.clip("PENG_HOP").dur.value_or(0), 0.95);
    EXPECT_FALSE(table.clip("GALLOP").headStab.has_value());
}

TEST(RigTable, ReadsMissingAndZeroValuesByTheirRules) {
    const RigTable t = RigTable::fromJson(R"({
      "C": {"fit": 0.0, "tailFloor": "yes", "headStab": 0, "earLay": 0.5, "jaw": 0.0,
            "girthS": [[0.0, 2.0]]},
      "S": {"spineLen": 1, "hs": 1, "xs": 1, "pad": 0.03, "girth": [[0, 0.1, 0.2]], "flexS": 1,
            "cyBase": 0.8, "femur": 0.3, "tibia": 0.3, "meta": 0.2, "hum": 0.3, "rad": 0.3,
            "metc": 0.1, "toeH": 0.1, "toeF": 0.1, "hipU": 0.1, "hipDown": 0.1, "shU": 0.9,
            "shDown": 0.2, "w": {"thigh": [1, 1], "shank": [1, 1], "meta": [1, 1], "toeH": [1, 1],
            "scap": [1, 1], "arm": [1, 1], "fore": [1, 1], "metc": [1, 1], "toeF": [1, 1]},
            "neck": {"len": 0.2, "w": [0.3, 0.2], "up": 0}, "headRx": 0.1, "headRy": 0.1,
            "headY": 0.9, "muzzle": [], "jaw": {"a": [0, 0], "b": [0.1, 0], "w": [0.1, 0.1]},
            "tailLen": 0.5, "tailSeg": 4, "tailW0": 0.05, "tailW1": 0.03, "tailDroop": 0,
            "tailLift": 0, "ears": [{"dot": [0, 0.1], "r": 0.03}],
            "tailLag": 0, "spikeN": false, "spikeH": 0.0, "spikeShim": 0, "ballN": 12.5,
            "rumpSpikes": 2.5, "faceEarUp": 0, "acorn": []}
    })");
    const RigClip& c = t.clip("C");
    EXPECT_FALSE(c.fit);             // 0.0 is false
    EXPECT_TRUE(c.tailFloor);        // a string is true
    EXPECT_EQ(c.headStab.value_or(-1), 0.0);  // present, so no default
    EXPECT_EQ(c.earLay, 0.5);
    EXPECT_EQ(c.jaw.at(0.3, 9), 0.0);    // a number, not the default
    EXPECT_EQ(c.face.at(0.3, 9), 9.0);   // absent: the default
    EXPECT_EQ(c.girthS.at(0.3, 1), 2.0); // a key list
    const RigShape& s = t.shape("S");
    EXPECT_EQ(s.tailLag, 0.22);      // 0 counts as unset
    EXPECT_EQ(s.spikeN, 18);         // false counts as unset
    EXPECT_EQ(s.spikeH, 0.085);
    EXPECT_EQ(s.spikeShim, 0.0);     // number when present: 0 switches the shimmer off
    EXPECT_EQ(s.ballN, 13);          // nearest integer, halves away from zero
    EXPECT_EQ(s.rumpSpikes, 3);
    EXPECT_TRUE(s.acorn);            // any list, even an empty one, is true
    EXPECT_FALSE(s.duck);
    EXPECT_FALSE(s.faceEar.has_value());

    EXPECT_THROW(RigTable::fromJson(R"({"C": {"flex": [[0, 1], [0, 2]]}})"), std::logic_error);
    EXPECT_THROW(RigTable::fromJson(R"({"C": {"flx": [[0, 1]]}})"), std::logic_error);
    EXPECT_THROW(RigTable::fromJson(R"({"C": {"headStab": "high"}})"), std::logic_error);
    EXPECT_THROW(RigTable::fromJson(R"({"S": {"spineLen": 1}})"), std::logic_error);
}

TEST(AnimalController, StartsWithTheDefaultsDriversRelyOn) {
    AnimalController c;
    EXPECT_FALSE(c.look);
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.tempo, 120);
    EXPECT_FALSE(c.gait.has_value());
    EXPECT_EQ(c.overridePoses(), nullptr);
    c.poseOverride = std::vector<AnimalPoseAt>{};
    EXPECT_EQ(c.overridePoses(), nullptr);  // an empty list counts as none
    c.poseOverride->push_back(AnimalPoseAt("ROLL", 0.14));
    ASSERT_NE(c.overridePoses(), nullptr);
    EXPECT_EQ(c.overridePoses()->front().weight, 1);
    EXPECT_EQ(c.overridePoses()->front().dy, 0);
}

}  // namespace
}  // namespace orlun
