/*
 * Turns JSON texts into the clip and shape records of a RigTable and hands them out by name.
 * read() parses one text and wraps each entry in a Reader; isShape() then decides between
 * readShape() and readClip(), which pull their keys through that Reader and descend into nested
 * maps with sub(). A missing required key or a value of the wrong form ends the whole load through
 * fail(), whose message carries the path of the place. rigTable() does this once for the program
 * and shares the result.
 */
#include "ui/animals/rig_table.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>
#include <stdexcept>

namespace orlun {

namespace {

using Json = nlohmann::ordered_json;

// Being noreturn, it lets value-returning functions such as keys() end in a call to it without a
// return statement after it.
[[noreturn]] void fail(const std::string& entry, const std::string& what) {
    throw std::logic_error("rig table, " + entry + ": " + what);
}

// Typed access to one JSON map. It borrows the map, so the parsed tree must outlive it; read()
// keeps the root alive while its entries are read. The entry text grows with each nested map: a
// neck without widths in the entry CAT is reported as "rig table, CAT.neck: w is missing".
class Reader {
public:
    Reader(const Json& obj, std::string entry) : _obj(obj), _entry(std::move(entry)) {
        if (!obj.is_object()) fail(_entry, "not a map");
    }

    const std::string& entry() const { return _entry; }
    // A key set to null counts as absent, here and in raw(): an optional one gets its default and
    // a required one is reported missing.
    bool has(const char* key) const {
        auto it = _obj.find(key);
        return it != _obj.end() && !it->is_null();
    }
    const Json& raw(const char* key) const {
        auto it = _obj.find(key);
        if (it == _obj.end() || it->is_null()) fail(_entry, std::string(key) + " is missing");
        return *it;
    }

    // Whole numbers are accepted and widened to double, while booleans and strings are refused.
    // The text in what only names the key in the message, so list elements are reported under the
    // key of their list.
    double n(const Json& v, const std::string& what) const {
        if (!v.is_number()) fail(_entry, what + " must be a number");
        return v.get<double>();
    }
    double num(const char* key) const { return n(raw(key), key); }
    double nz(const char* key) const { return has(key) ? num(key) : 0.0; }
    std::optional<double> whenPresent(const char* key) const {
        if (!has(key)) return std::nullopt;
        return num(key);
    }
    // Null, false and zero are false; anything else is true, including an empty string or an empty
    // list.
    static bool truthy(const Json& v) {
        if (v.is_null()) return false;
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() != 0;
        // Fractions are tested as doubles because 0.5 taken as an integer would become 0 and count
        // as false.
        if (v.is_number_float()) return v.get<double>() != 0.0;
        return true;
    }
    bool flag(const char* key) const {
        auto it = _obj.find(key);
        return it != _obj.end() && truthy(*it);
    }
    // Zero, false and null give the fallback just as an absent key does, so a tailLag of 0 becomes
    // 0.22. Keys for which an explicit 0 must survive are read with whenPresent() instead. A value
    // of true gets past flag() but then fails in num(), as it is not a number.
    double unsetOr(const char* key, double fallback) const {
        return flag(key) ? num(key) : fallback;
    }

    KeyList keys(const Json& v, const std::string& what) const {
        if (!v.is_array()) fail(_entry, what + " must be a key list");
        std::vector<std::vector<double>> rows;
        for (const Json& key : v) {
            if (!key.is_array()) fail(_entry, what + " must hold keys");
            std::vector<double> row;
            for (const Json& x : key) row.push_back(n(x, what));
            rows.push_back(std::move(row));
        }
        // The rows are checked for being numbers above; what KeyList itself refuses arrives as
        // invalid_argument, which knows neither entry nor key, so it is rethrown through fail()
        // with both.
        try {
            return KeyList(rows);
        } catch (const std::invalid_argument& e) {
            fail(_entry, what + ": " + e.what());
        }
    }
    KeyList keys(const char* key) const { return keys(raw(key), key); }
    std::optional<KeyList> optKeys(const char* key) const {
        if (!has(key)) return std::nullopt;
        return keys(key);
    }
    // The JSON form picks the kind of value: 0.3 becomes a constant, [[0, 0.1], [1, 0.2]] a curve,
    // and an absent key leaves a default ClipValue.
    ClipValue value(const char* key) const {
        if (!has(key)) return {};
        const Json& v = raw(key);
        if (v.is_array()) return ClipValue::curveOf(keys(v, key));
        return ClipValue::number(n(v, key));
    }
    // Needs at least two elements and ignores further ones. Callers that need an exact number of
    // points check the list that points() returns.
    Vec2 pt(const Json& v, const std::string& what) const {
        if (!v.is_array() || v.size() < 2) fail(_entry, what + " must be a point");
        return {n(v[0], what), n(v[1], what)};
    }
    Vec2 pt(const char* key) const { return pt(raw(key), key); }
    // A width pair is written like a point, [w1, w2], so the point check serves for it too.
    RigWidths widths(const Json& v, const std::string& what) const {
        const Vec2 p = pt(v, what);
        return {p.x, p.y};
    }
    RigWidths widths(const char* key) const { return widths(raw(key), key); }
    std::vector<Vec2> points(const char* key) const {
        const Json& v = raw(key);
        if (!v.is_array()) fail(_entry, std::string(key) + " must be a list of points");
        std::vector<Vec2> out;
        for (const Json& p : v) out.push_back(pt(p, key));
        return out;
    }
    Reader sub(const char* key) const { return Reader(raw(key), _entry + "." + key); }
    // Catches misspelt keys, which would otherwise silently leave an optional field at its
    // default. With earKeys set, "ear" followed by digits alone also passes: "ear12" is accepted,
    // while "earBack" must be in the known set.
    void onlyKeys(const std::set<std::string>& known, bool earKeys = false) const {
        for (auto it = _obj.begin(); it != _obj.end(); ++it) {
            const std::string& k = it.key();
            if (known.count(k)) continue;
            if (earKeys && k.size() > 3 && k.compare(0, 3, "ear") == 0 &&
                k.find_first_not_of("0123456789", 3) == std::string::npos)
                continue;
            fail(_entry, "unknown key " + k);
        }
    }

private:
    const Json& _obj;
    std::string _entry;
};

// The presence of px selects the posed form, which needs py as well and may have pa; otherwise all
// four of ts, D, td and lo are required. Each form has its own key set, so a leg mixing the two is
// refused.
RigLeg readLeg(const Reader& r) {
    RigLeg leg;
    if (r.has("px")) {
        r.onlyKeys({"px", "py", "pa"});
        leg.posed = true;
        leg.px = r.keys("px");
        leg.py = r.keys("py");
        leg.pa = r.optKeys("pa");
    } else {
        r.onlyKeys({"ts", "D", "td", "lo"});
        leg.ts = r.num("ts");
        leg.D = r.num("D");
        leg.td = r.num("td");
        leg.lo = r.num("lo");
    }
    return leg;
}

// A swing is optional as a whole, but once present it must give both x and y.
std::optional<RigSwing> readSwing(const Reader& r, const char* key) {
    if (!r.has(key)) return std::nullopt;
    const Reader s = r.sub(key);
    s.onlyKeys({"x", "y"});
    return RigSwing{s.keys("x"), s.keys("y")};
}

// No key is required at this level, so an empty map is a valid clip with nothing but its name.
// That makes the key check at the top the only guard against a misspelt name.
RigClip readClip(const Reader& r) {
    r.onlyKeys({"flex", "pitch", "cy", "headDy", "tailBase", "cx", "girthS", "neckUp",
                "headAng", "face", "jaw", "bark", "plug", "ball", "bristle", "earBack",
                "tailPuff", "acorn", "pawBig", "headStab", "tailWave", "earLay", "fit",
                "tailFloor", "roll", "legs", "hindSwing", "foreSwing", "swing", "hindAlphaSt",
                "hindAlphaSw", "foreAlphaSt", "foreAlphaSw", "neckX", "neckY", "bill", "wing",
                "wingAng", "tailWag", "ground", "beakFwd", "slim", "dur"},
               true);
    RigClip c;
    c.name = r.entry();
    c.flex = r.value("flex");
    c.pitch = r.value("pitch");
    c.cy = r.value("cy");
    c.headDy = r.value("headDy");
    c.tailBase = r.value("tailBase");
    c.cx = r.value("cx");
    c.girthS = r.value("girthS");
    c.neckUp = r.value("neckUp");
    c.headAng = r.value("headAng");
    c.face = r.value("face");
    c.jaw = r.value("jaw");
    c.bark = r.value("bark");
    c.plug = r.value("plug");
    c.ball = r.value("ball");
    c.bristle = r.value("bristle");
    c.earBack = r.value("earBack");
    c.tailPuff = r.value("tailPuff");
    c.acorn = r.value("acorn");
    c.pawBig = r.value("pawBig");
    c.headStab = r.whenPresent("headStab");
    c.tailWave = r.whenPresent("tailWave");
    c.earLay = r.nz("earLay");
    c.fit = r.flag("fit");
    c.tailFloor = r.flag("tailFloor");
    c.roll = r.optKeys("roll");
    // Ear angles are numbered from 1 without gaps, and reading stops at the first number absent:
    // ear1, ear2 and ear4 give two angles. The position in the vector is the key's number less
    // one.
    for (int i = 1;; ++i) {
        const std::string key = "ear" + std::to_string(i);
        if (!r.has(key.c_str())) break;
        c.earAngles.push_back(r.value(key.c_str()));
    }
    // Quadruped and bird legs share one map and go to separate arrays. The order of the names
    // below fixes the index of each leg, so reordering them would swap legs; a leg not listed
    // leaves its slot at its default.
    if (r.has("legs")) {
        const Reader legs = r.sub("legs");
        static const char* const quad[4] = {"hn", "hf", "fn", "ff"};
        static const char* const bird[2] = {"l", "r"};
        legs.onlyKeys({"hn", "hf", "fn", "ff", "l", "r"});
        for (int i = 0; i < 4; ++i)
            if (legs.has(quad[i])) c.legs[i] = readLeg(legs.sub(quad[i]));
        for (int i = 0; i < 2; ++i)
            if (legs.has(bird[i])) c.birdLegs[i] = readLeg(legs.sub(bird[i]));
    }
    c.hindSwing = readSwing(r, "hindSwing");
    c.foreSwing = readSwing(r, "foreSwing");
    c.swing = readSwing(r, "swing");
    c.hindAlphaSt = r.optKeys("hindAlphaSt");
    c.hindAlphaSw = r.optKeys("hindAlphaSw");
    c.foreAlphaSt = r.optKeys("foreAlphaSt");
    c.foreAlphaSw = r.optKeys("foreAlphaSw");
    c.neckX = r.value("neckX");
    c.neckY = r.value("neckY");
    c.bill = r.value("bill");
    c.wing = r.value("wing");
    c.wingAng = r.value("wingAng");
    c.tailWag = r.value("tailWag");
    c.ground = r.value("ground");
    c.beakFwd = r.value("beakFwd");
    c.slim = r.value("slim");
    c.dur = r.whenPresent("dur");
    return c;
}

// Like pt(), it takes the leading elements and ignores those after the third.
std::array<double, 3> triple(const Reader& r, const char* key) {
    const Json& v = r.raw(key);
    if (!v.is_array() || v.size() < 3) fail(r.entry(), std::string(key) + " needs three numbers");
    return {r.n(v[0], key), r.n(v[1], key), r.n(v[2], key)};
}

// The keys common to both birds are read first, then the penguin flag chooses the rest. The key
// check has to wait for that flag because the permitted set differs, so a missing common key is
// reported before an unknown one. Fields belonging to the other bird keep their defaults.
BirdShape readBird(const Reader& r) {
    BirdShape b;
    b.penguin = r.flag("penguin");
    b.cy0 = r.num("cy0");
    b.pitch0 = r.num("pitch0");
    b.ankle = r.pt("ankle");
    b.foot = triple(r, "foot");
    const Json& legW = r.raw("legW");
    if (!legW.is_array() || legW.size() < 2) fail(r.entry(), "legW needs two width pairs");
    b.legW[0] = r.widths(legW[0], "legW");
    b.legW[1] = r.widths(legW[1], "legW");
    b.thigh = r.num("thigh");
    b.shank = r.num("shank");
    if (b.penguin) {
        r.onlyKeys({"penguin", "cy0", "pitch0", "ankle", "foot", "legW", "thigh", "shank",
                    "outline", "beak", "flip", "hipU"});
        b.outline = r.points("outline");
        const Reader beak = r.sub("beak");
        b.beakAt = beak.pt("at");
        b.beakTop = beak.pt("top");
        b.beakH = beak.num("h");
        b.beakLen = beak.num("len");
        b.beakTopAng = beak.num("topAng");
        const Reader flip = r.sub("flip");
        b.flipAt = flip.pt("at");
        b.flipLen = flip.num("len");
        b.flipW1 = flip.num("w");
        b.hipU = r.pt("hipU");
        return b;
    }
    r.onlyKeys({"penguin", "cy0", "pitch0", "ankle", "foot", "legW", "thigh", "shank", "rx",
                "ry", "chest", "tail", "neckBase", "headOff", "neckBend", "neckW", "headR",
                "bill", "wingRoot", "wingLen", "feathers", "wingBase", "flipW", "hip",
                "wingRest"});
    b.rx = r.num("rx");
    b.ry = r.num("ry");
    b.chest = triple(r, "chest");
    const std::vector<Vec2> tail = r.points("tail");
    // The count must be exact: the copy below writes into an array of four and has no bound of its
    // own.
    if (tail.size() != 4) fail(r.entry(), "tail needs four points");
    std::copy(tail.begin(), tail.end(), b.tail.begin());
    b.neckBase = r.pt("neckBase");
    b.headOff = r.pt("headOff");
    b.neckBend = r.pt("neckBend");
    b.neckW = r.widths("neckW");
    b.headR = r.num("headR");
    const Reader bill = r.sub("bill");
    b.billA = bill.pt("a");
    b.billLa = bill.pt("la");
    b.billLen = bill.num("len");
    b.billLlen = bill.num("llen");
    b.billW = bill.widths("w");
    b.billLw = bill.widths("lw");
    b.wingRoot = r.pt("wingRoot");
    // Not a point but two lengths, which share the two-number form and are unpacked into the
    // array.
    const Vec2 wingLen = r.pt("wingLen");
    b.wingLen[0] = wingLen.x;
    b.wingLen[1] = wingLen.y;
    b.feathers = r.flag("feathers");
    // wingBase is required with feathers and not read without them, when the array keeps its zero
    // points.
    if (b.feathers) {
        const std::vector<Vec2> base = r.points("wingBase");
        if (base.size() != 2) fail(r.entry(), "wingBase needs two points");
        b.wingBase = {base[0], base[1]};
    }
    // Optional, unlike legW: without it both pairs keep the initial values set in BirdShape. If
    // given, both pairs must be there.
    if (r.has("flipW")) {
        const Json& fw = r.raw("flipW");
        if (!fw.is_array() || fw.size() < 2) fail(r.entry(), "flipW needs two width pairs");
        b.flipW[0] = r.widths(fw[0], "flipW");
        b.flipW[1] = r.widths(fw[1], "flipW");
    }
    b.hip = r.pt("hip");
    b.wingRest = r.num("wingRest");
    return b;
}

// The first of tri, leaf and cap that is present decides the type. An ear with none of them is
// taken as a dot, so it is reported as "dot is missing". Fields of the other types stay at their
// defaults.
RigEar readEar(const Reader& r) {
    RigEar e;
    if (r.has("tri")) {
        e.type = RigEar::Type::Triangle;
        e.tri = r.points("tri");
        e.ox = r.num("ox");
    } else if (r.has("leaf")) {
        e.type = RigEar::Type::Leaf;
        const std::vector<Vec2> p = r.points("leaf");
        if (p.size() != 2) fail(r.entry(), "leaf needs base and tip");
        e.base = p[0];
        e.tip = p[1];
        e.leafW = r.num("w");
    } else if (r.has("cap")) {
        e.type = RigEar::Type::Capsule;
        const std::vector<Vec2> p = r.points("cap");
        if (p.size() != 2) fail(r.entry(), "cap needs base and tip");
        e.base = p[0];
        e.tip = p[1];
        e.capW = r.widths("w");
        e.sharp = r.flag("sharp");
    } else {
        e.type = RigEar::Type::Dot;
        e.dot = r.pt("dot");
        e.r = r.num("r");
    }
    return e;
}

// Counts are read as doubles like other numbers, then rounded, halves away from zero: 17.5 gives
// 18. The result must fit an int.
int nearest(double v) { return static_cast<int>(std::round(v)); }

RigShape readShape(const Reader& r) {
    RigShape s;
    s.name = r.entry();
    // Only a literal true selects the bird form; false or 1 goes on to the quadruped keys, among
    // which duck is permitted. has() comes first because raw() throws on an absent key.
    if (r.has("duck") && r.raw("duck").is_boolean() && r.raw("duck").get<bool>()) {
        r.onlyKeys({"duck", "shape"});
        s.duck = true;
        s.bird = readBird(r.sub("shape"));
        // A bird's data sits entirely in its nested shape map, so the quadruped fields keep their
        // defaults and must not be used for it.
        return s;
    }
    r.onlyKeys({"duck", "spineLen", "hs", "xs", "pad", "girth", "flexS", "cyBase", "femur",
                "tibia", "meta", "hum", "rad", "metc", "toeH", "toeF", "hipU", "hipDown", "shU",
                "shDown", "bristle0", "w", "neck", "headRx", "headRy", "headY", "nape",
                "headPoly", "headBack", "muzzle", "jaw", "tailLen", "tailSeg", "tailW0",
                "tailW1", "tailDroop", "tailLift", "tailLag", "tailSwing", "tailMean",
                "tailWave", "tailWaveK", "ears", "ear0", "earY", "earLay", "faceEar",
                "faceEarUp", "pom", "spikeN", "spikeH", "spikeW", "spikeShim", "spikeU",
                "spikeLw", "saw", "sawEnd", "sawLean", "ballN", "ballR", "spikeLean",
                "rumpSpikes", "acorn", "bark"});
    s.spineLen = r.num("spineLen");
    s.hs = r.num("hs");
    s.xs = r.num("xs");
    s.pad = r.num("pad");
    s.girth = r.keys("girth");
    // Checked at load so that code using the top and bottom columns can rely on their being there.
    if (s.girth.columns() < 3) fail(r.entry(), "girth needs columns u, top and bottom");
    s.flexS = r.num("flexS");
    s.cyBase = r.num("cyBase");
    s.femur = r.num("femur");
    s.tibia = r.num("tibia");
    s.meta = r.num("meta");
    s.hum = r.num("hum");
    s.rad = r.num("rad");
    s.metc = r.num("metc");
    s.toeH = r.num("toeH");
    s.toeF = r.num("toeF");
    s.hipU = r.num("hipU");
    s.hipDown = r.num("hipDown");
    s.shU = r.num("shU");
    s.shDown = r.num("shDown");
    s.bristle0 = r.nz("bristle0");
    // All nine width pairs are required; there is no default for a limb part.
    const Reader w = r.sub("w");
    s.wThigh = w.widths("thigh");
    s.wShank = w.widths("shank");
    s.wMeta = w.widths("meta");
    s.wToeH = w.widths("toeH");
    s.wScap = w.widths("scap");
    s.wArm = w.widths("arm");
    s.wFore = w.widths("fore");
    s.wMetc = w.widths("metc");
    s.wToeF = w.widths("toeF");

    const Reader neck = r.sub("neck");
    s.neckW = neck.widths("w");
    s.neckLen = neck.num("len");
    s.neckUp = neck.num("up");
    s.headRx = r.num("headRx");
    s.headRy = r.num("headRy");
    s.headY = r.num("headY");
    s.headBack = r.nz("headBack");
    if (r.has("nape")) {
        const Reader nape = r.sub("nape");
        s.nape = RigNape{nape.num("u"), nape.num("inset"), nape.pt("head"), nape.widths("w")};
    }
    // An absent outline and an empty list differ: the first leaves headPoly unset, the second sets
    // it to no points.
    if (r.has("headPoly")) s.headPoly = r.points("headPoly");
    const Json& muzzle = r.raw("muzzle");
    if (!muzzle.is_array()) fail(r.entry(), "muzzle must be a list");
    // The list may be empty, unlike ears below, and its order is kept. Each element is either a
    // dot with a radius or a two-point capsule with widths, and dot wins if both are given.
    for (const Json& m : muzzle) {
        const Reader mr(m, r.entry() + ".muzzle");
        RigMuzzle part;
        if (mr.has("dot")) {
            part.isDot = true;
            part.a = mr.pt("dot");
            part.r = mr.num("r");
        } else {
            const std::vector<Vec2> p = mr.points("cap");
            if (p.size() != 2) fail(r.entry(), "a muzzle capsule needs two points");
            part.a = p[0];
            part.b = p[1];
            part.w = mr.widths("w");
        }
        s.muzzle.push_back(part);
    }
    const Reader jaw = r.sub("jaw");
    s.jawA = jaw.pt("a");
    s.jawB = jaw.pt("b");
    s.jawW = jaw.widths("w");

    s.tailLen = r.num("tailLen");
    s.tailSeg = r.num("tailSeg");
    s.tailW0 = r.num("tailW0");
    s.tailW1 = r.num("tailW1");
    s.tailDroop = r.num("tailDroop");
    s.tailLift = r.num("tailLift");
    // Three ways of treating an optional number meet here. tailLag and tailWaveK take their
    // default even for 0; tailSwing and tailMean stay unset when absent, so users can tell that
    // from an explicit 0; tailWave simply becomes 0.
    s.tailLag = r.unsetOr("tailLag", 0.22);
    s.tailSwing = r.whenPresent("tailSwing");
    s.tailMean = r.whenPresent("tailMean");
    s.tailWave = r.whenPresent("tailWave").value_or(0.0);
    s.tailWaveK = r.unsetOr("tailWaveK", 0.8);

    const Json& ears = r.raw("ears");
    if (!ears.is_array() || ears.empty()) fail(r.entry(), "ears must list at least one ear");
    for (const Json& e : ears) s.ears.push_back(readEar(Reader(e, r.entry() + ".ears")));
    s.ear0 = r.nz("ear0");
    s.earY = r.nz("earY");
    s.earLay = r.nz("earLay");
    // A faceEar of 0 leaves the field unset, the same as leaving the key out, whereas tailSwing
    // above would keep its 0.
    if (r.flag("faceEar")) s.faceEar = r.num("faceEar");
    s.faceEarUp = r.whenPresent("faceEarUp").value_or(0.0);

    s.pom = r.nz("pom");
    // A spikeN of 0 gives 18 spikes, not none, since unsetOr() treats zero as unset. rumpSpikes
    // below goes through nz(), so there 0 stays 0.
    s.spikeN = nearest(r.unsetOr("spikeN", 18));
    s.spikeH = r.unsetOr("spikeH", 0.085);
    s.spikeW = r.unsetOr("spikeW", 0.028);
    // Here an explicit 0 is kept and only an absent key gives 1, hence whenPresent() rather than
    // unsetOr().
    s.spikeShim = r.whenPresent("spikeShim").value_or(1.0);
    // One pair sets both ends of the range, low end first; without the key the range stays 0.05 to
    // 0.9.
    if (r.has("spikeU")) {
        const Vec2 u = r.pt("spikeU");
        s.spikeLo = u.x;
        s.spikeHi = u.y;
    }
    s.spikeLw = r.nz("spikeLw");
    s.saw = r.flag("saw");
    s.sawEnd = r.unsetOr("sawEnd", 0.75);
    s.sawLean = r.unsetOr("sawLean", 0.4);
    s.ballN = nearest(r.unsetOr("ballN", 12));
    s.ballR = r.unsetOr("ballR", 0.36);
    s.spikeLean = r.unsetOr("spikeLean", 0.004);
    s.rumpSpikes = nearest(r.nz("rumpSpikes"));
    s.acorn = r.flag("acorn");
    // Once bark is present its at, size, gap and rays are all required, though rays may be an
    // empty list.
    if (r.has("bark")) {
        const Reader bark = r.sub("bark");
        RigBark b{bark.pt("at"), bark.num("size"), bark.num("gap"), {}};
        const Json& rays = bark.raw("rays");
        if (!rays.is_array()) fail(r.entry(), "bark rays must be a list");
        for (const Json& a : rays) b.rays.push_back(bark.n(a, "rays"));
        s.bark = b;
    }
    return s;
}

// Tests for the key alone, whatever its value, so "duck": false still marks a shape. An entry with
// neither key is read as a clip: a quadruped without spineLen is therefore refused for an unknown
// key such as girth, not for the missing length.
bool isShape(const Json& entry) {
    return entry.contains("duck") || entry.contains("spineLen");
}

}  // namespace

// The braces select the list overload; without them the call would come back to this same function
// and never end.
RigTable RigTable::fromJson(std::string_view json) { return fromJson({json}); }

RigTable RigTable::fromJson(std::initializer_list<std::string_view> jsons) {
    RigTable table;
    for (const std::string_view json : jsons) table.read(json);
    return table;
}

void RigTable::read(std::string_view json) {
    Json root;
    // The parser's exceptions are not logic_errors, so they are converted to the one type the
    // loader promises for bad text.
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        throw std::logic_error(std::string("rig table: ") + e.what());
    }
    if (!root.is_object()) throw std::logic_error("rig table: not a map");
    RigTable& table = *this;
    // The JSON type in use keeps keys in text order, which is what makes names() follow the table;
    // a sorting map would lose it.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& name = it.key();
        const Reader r(it.value(), name);
        // Both maps are searched, including entries from texts read earlier, so a clip and a shape
        // cannot share a name either.
        if (table._clips.count(name) || table._shapes.count(name)) fail(name, "named twice");
        if (isShape(it.value()))
            table._shapes.emplace(name, readShape(r));
        else
            table._clips.emplace(name, readClip(r));
        // Added last, so a name is listed only once its entry has been stored. If an entry throws,
        // the partly filled table is a local of fromJson() and is dropped whole.
        table._names.push_back(name);
    }
}

// Clips and shapes are looked up separately: a shape's name passed here throws as an unknown clip.
// The reference points into the table's map and must not outlive the table.
const RigClip& RigTable::clip(const std::string& name) const {
    auto it = _clips.find(name);
    if (it == _clips.end()) throw std::out_of_range("rig table: no clip " + name);
    return it->second;
}

const RigShape& RigTable::shape(const std::string& name) const {
    auto it = _shapes.find(name);
    if (it == _shapes.end()) throw std::out_of_range("rig table: no shape " + name);
    return it->second;
}

const RigTable& rigTable() {
    // The clip text goes first, so names() lists its entries before those of the shape text. If
    // loading throws, the static stays uninitialised and the next call tries again.
    static const RigTable table = RigTable::fromJson({rigTableJsonClips(), rigTableJsonShapes()});
    return table;
}

}  // namespace orlun
