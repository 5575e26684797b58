#pragma once
// A shape entry of the rig table: what a quadruped's body looks like, or a bird's shape
// map. Defaults of optional keys are applied when the table is read. Value; read-only
// after loading; any thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/animals/key_list.h"
#include "ui/animals/vec2.h"

namespace orlun {

struct RigWidths {
    double w1 = 0, w2 = 0;
};

struct RigEar {
    enum class Type { Triangle, Leaf, Capsule, Dot };
    Type type = Type::Dot;
    std::vector<Vec2> tri;  // triangle
    double ox = 0;          // triangle
    Vec2 base, tip;         // leaf and capsule
    double leafW = 0;       // leaf
    RigWidths capW;         // capsule
    bool sharp = false;     // capsule
    Vec2 dot;               // dot
    double r = 0;           // dot
};

struct RigMuzzle {
    bool isDot = false;
    Vec2 a, b;  // dot centre in a; capsule ends a, b
    double r = 0;
    RigWidths w;
};

struct RigNape {
    double u = 0, inset = 0;
    Vec2 head;
    RigWidths w;
};

struct RigBark {
    Vec2 at;
    double size = 0, gap = 0;
    std::vector<double> rays;
};

struct BirdShape {
    bool penguin = false;
    double cy0 = 0, pitch0 = 0;
    // Common to both birds.
    Vec2 ankle;
    std::array<double, 3> foot{};
    RigWidths legW[2];
    double thigh = 0, shank = 0;
    // Duck.
    double rx = 0, ry = 0, headR = 0, wingRest = 0;
    std::array<double, 3> chest{};
    std::array<Vec2, 4> tail{};
    Vec2 neckBase, headOff, neckBend, wingRoot, hip;
    RigWidths neckW;
    Vec2 billA, billLa;
    double billLen = 0, billLlen = 0;
    RigWidths billW, billLw;
    double wingLen[2] = {0, 0};
    bool feathers = false;
    std::array<Vec2, 2> wingBase{};
    RigWidths flipW[2] = {{0.15, 0.125}, {0.125, 0.05}};
    // Penguin.
    std::vector<Vec2> outline;
    Vec2 beakAt, beakTop;
    double beakH = 0, beakLen = 0, beakTopAng = 0;
    Vec2 flipAt;
    double flipLen = 0, flipW1 = 0;
    Vec2 hipU;
};

struct RigShape {
    std::string name;
    bool duck = false;
    std::optional<BirdShape> bird;  // set exactly when duck

    // Body.
    double spineLen = 0, hs = 0, xs = 0, pad = 0, flexS = 0, cyBase = 0;
    KeyList girth;  // columns (u, top, bottom)
    double femur = 0, tibia = 0, meta = 0, hum = 0, rad = 0, metc = 0, toeH = 0, toeF = 0;
    double hipU = 0, hipDown = 0, shU = 0, shDown = 0;
    double bristle0 = 0;
    // Part widths: thigh, shank, meta, toeH, scap, arm, fore, metc, toeF.
    RigWidths wThigh, wShank, wMeta, wToeH, wScap, wArm, wFore, wMetc, wToeF;

    // Neck and head.
    RigWidths neckW;
    double neckLen = 0, neckUp = 0;
    double headRx = 0, headRy = 0, headY = 0, headBack = 0;
    std::optional<RigNape> nape;
    std::optional<std::vector<Vec2>> headPoly;
    std::vector<RigMuzzle> muzzle;
    Vec2 jawA, jawB;
    RigWidths jawW;

    // Tail.
    double tailLen = 0, tailSeg = 0, tailW0 = 0, tailW1 = 0, tailDroop = 0, tailLift = 0;
    double tailLag = 0.22, tailWaveK = 0.8, tailWave = 0;
    std::optional<double> tailSwing, tailMean;

    // Ears.
    std::vector<RigEar> ears;
    double ear0 = 0, earY = 0, earLay = 0, faceEarUp = 0;
    std::optional<double> faceEar;

    // Spikes and accents.
    double pom = 0;
    int spikeN = 18;
    double spikeH = 0.085, spikeW = 0.028, spikeShim = 1, spikeLw = 0;
    double spikeLo = 0.05, spikeHi = 0.9;
    bool saw = false;
    double sawEnd = 0.75, sawLean = 0.4, ballR = 0.36, spikeLean = 0.004;
    int ballN = 12;
    int rumpSpikes = 0;
    bool acorn = false;
    std::optional<RigBark> bark;
};

}  // namespace orlun
