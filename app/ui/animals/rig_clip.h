#pragma once
// A clip entry of the rig table: how a quadruped's or a bird's body moves over one clip
// cycle, with the reading rules of its keys already applied. Value; read-only after the
// table is loaded; any thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/animals/clip_value.h"
#include "ui/animals/key_list.h"

namespace orlun {

// One leg of a clip: a stance-and-swing gait entry, or posed curves of foot x and height.
struct RigLeg {
    bool posed = false;
    double ts = 0, D = 0, td = 0, lo = 0;  // gait form
    KeyList px, py;                        // posed form
    std::optional<KeyList> pa;             // posed form: angle of the lowest bone
};

// Foot travel share and foot height over the swing phase (clamped key lists).
struct RigSwing {
    KeyList x, y;
};

struct RigClip {
    std::string name;

    // Quadruped body (required curves are checked where they are read).
    ClipValue flex, pitch, cy, headDy, tailBase;
    ClipValue cx, girthS, neckUp, headAng, face, jaw, bark, plug, ball, bristle, earBack,
        tailPuff, acorn, pawBig;
    std::optional<double> headStab;  // number when present
    std::optional<double> tailWave;  // number when present
    double earLay = 0;               // number or 0
    bool fit = false, tailFloor = false;
    std::optional<KeyList> roll;     // clamped over the clip time
    std::vector<ClipValue> earAngles;  // "ear1", "ear2", ... in order

    // Legs "hn", "hf", "fn", "ff" of a quadruped; "l", "r" of a bird.
    std::array<std::optional<RigLeg>, 4> legs;
    std::array<std::optional<RigLeg>, 2> birdLegs;
    std::optional<RigSwing> hindSwing, foreSwing, swing;
    std::optional<KeyList> hindAlphaSt, hindAlphaSw, foreAlphaSt, foreAlphaSw;

    // Bird parameters (cx, cy, pitch, headAng and face above serve birds too).
    ClipValue neckX, neckY, bill, wing, wingAng, tailWag, ground, beakFwd, slim;

    std::optional<double> dur;  // seconds, for clips played as acts

    static constexpr int kHn = 0, kHf = 1, kFn = 2, kFf = 3;
};

}  // namespace orlun
