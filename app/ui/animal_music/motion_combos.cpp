// The motion engine's onset detector, combo stage and firing rules.
#include <QByteArray>
#include <algorithm>
#include <cmath>

#include "ui/animal_music/motion_engine.h"

namespace orlun {

namespace {

constexpr double kOnsetsFrom = 8;      // song seconds before onsets count
constexpr double kGatherSeconds = 0.1;  // an onset group gathers this long
constexpr double kComboWindow = 60;     // combo matches are counted over this long
constexpr double kFollowUpAfter = 0.6;
constexpr double kBassRunGap = 0.8;
constexpr double kBassRunLength = 2;
constexpr double kQuirkRowBoost = 1.3;

// FNV-1a over the key's UTF-8 bytes: the same key always picks the same act of a row.
quint64 keyHash(const QString& key) noexcept {
    quint64 h = 14695981039346656037ull;
    const QByteArray bytes = key.toUtf8();
    for (char c : bytes) {
        // char may be signed; without the cast a byte from 0x80 up would be sign-extended and flip
        // the upper bits of the hash too.
        h ^= quint64(static_cast<unsigned char>(c));
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Answers the bands whose log level rose unusually fast in this frame, as a bit set. Each band
// keeps a running mean and sum of squared deviations of its rises (Welford's method), so no past
// frames are stored.
unsigned MotionEngine::onsets(const MotionBandLevels& bands) {
    unsigned found = 0;
    const int n = _fluxCount;
    for (size_t i = 0; i < bands.size(); ++i) {
        const double x = std::log(bands[i] * 100 + 1);
        const double flux = std::max(0.0, x - _prevLog[i]);
        _prevLog[i] = x;
        const double oldMean = _fluxMean[i];
        _fluxMean[i] = oldMean + (flux - oldMean) / (n + 1);
        _fluxM2[i] += (flux - oldMean) * (flux - _fluxMean[i]);
        const double d = n >= 1 ? std::sqrt(_fluxM2[i] / n) : 0;
        // The statistics learn from the first frame on, but onsets count only from 8 s. The last
        // test keeps a band that has been flat so far, with mean and deviation 0, from reporting
        // an onset.
        if (_songTime >= kOnsetsFrom && flux > _fluxMean[i] + 1.5 * d && flux > 0)
            found |= 1u << i;
    }
    _fluxCount += 1;
    return found;
}

MotionEngine::Acts MotionEngine::combos(const MotionBandLevels& bands, const TypeStyle& style) {
    const unsigned found = onsets(bands);
    if (_songTime < kOnsetsFrom) return {};
    // The first onset opens a group and later frames add their bands, so instruments that strike a
    // few frames apart still form one pattern. The group closes on the first frame at least 0.1 s
    // later.
    if (found) {
        if (_gatherStart < 0) _gatherStart = _clock;
        _pendingBands |= found;
    }
    if (_gatherStart < 0 || _clock - _gatherStart < kGatherSeconds) return {};
    const unsigned group = std::exchange(_pendingBands, 0u);
    _gatherStart = -1;

    // Low alone has no combo row; it feeds the bass run instead. Hits at most 0.8 s apart keep the
    // run going: with one every 0.5 s from 10 s, the hit at 12 s turns it on. tick() ends it once
    // the hits stop.
    if (group == bandSet({0})) {
        if (_clock - _lastLowOnlyAt > kBassRunGap) _lowRunStart = _clock;
        _lastLowOnlyAt = _clock;
        _bassRun = _clock - _lowRunStart >= kBassRunLength;
        return {};
    }
    const auto rows = comboRows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [group](const ComboRow& r) { return r.bands == group; });
    // The band set must match exactly: low with mid-low, for example, has no row and is dropped.
    if (row == rows.end()) return {};

    auto count = std::find_if(_comboCounts.begin(), _comboCounts.end(),
                              [&](const auto& e) { return e.first == row->label; });
    if (count == _comboCounts.end())
        _comboCounts.emplace_back(row->label, 1);
    else
        count->second += 1;
    auto times = std::find_if(_comboTimes.begin(), _comboTimes.end(),
                              [&](const auto& e) { return e.first == row->label; });
    if (times == _comboTimes.end()) {
        _comboTimes.emplace_back(row->label, std::vector<double>{});
        times = _comboTimes.end() - 1;
    }
    times->second.push_back(_clock);
    std::erase_if(times->second, [this](double t) { return _clock - t > kComboWindow; });

    // Matches are thinned out to the wanted rate. At song time 38 s half a minute has counted; 10
    // matches make 20 a minute, so a row wanting 3 a minute fires with chance 3 / 20 = 0.15. The
    // lower limit of 10 s keeps the first matches from giving a huge rate.
    const double minutes = std::clamp((_songTime - kOnsetsFrom) / 60, 1.0 / 6, 1.0);
    const double e = double(times->second.size());
    double want = row->rate * (row->body() ? style.bigRate : style.quirkRate) *
                  style.rowBoost.value(row->label, 1.0);
    // The present match is already counted here, so a song's first matched row gets the boost at
    // once.
    const std::vector<QString> boosted = quirkRows();
    if (std::find(boosted.begin(), boosted.end(), row->label) != boosted.end())
        want *= kQuirkRowBoost;
    const double per = std::max(e / minutes, 0.000001);
    _lastChance = std::clamp(want / per, 0.0, 1.0);
    if (uniform() >= _lastChance) return {};

    // The hash is unsigned, so every key gives an index within the row.
    const MotionAct act =
        row->acts.size() == 1 ? row->acts.front()
                              : row->acts[size_t(keyHash(_trackKey) % row->acts.size())];
    Acts out = fire(act);
    // A refused act brings no follow-up. The 0.6 s wait outlasts the big jump's default pause of
    // 0.5 s, which would otherwise refuse the follow-up in tick().
    if (!out.empty() && row->followUp) {
        _pendingAct = row->followUp;
        _pendingAt = _clock + kFollowUpAfter;
    }
    return out;
}

// The two rows matched most often in this song, whatever their acts; the stable sort lets the
// earlier matched row win a tie.
std::vector<QString> MotionEngine::quirkRows() const {
    auto sorted = _comboCounts;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<QString> out;
    for (size_t i = 0; i < sorted.size() && i < 2; ++i) out.push_back(sorted[i].first);
    return out;
}

// Every act passes through here. Force skips the pauses and the quiet-section test, and user
// implies force, but neither overrides enabled or the swap to a small jump on the record. A forced
// act still starts a new pause.
MotionEngine::Acts MotionEngine::fire(MotionAct act, bool force, bool user) {
    if (!enabled) return {};
    if (_onRecord && (act == MotionAct::roll || act == MotionAct::bigJump || act == MotionAct::drop))
        act = MotionAct::smallJump;
    if (user) force = true;
    if (!force) {
        if (isQuirkAct(act)) {
            if (_clock < _nextQuirkAt) return {};
        } else if (_clock < _nextActAt) {
            return {};
        }
        // The stretch is no body act, so it may play in a quiet section although it waits for the
        // body pause.
        if (isBodyAct(act) && _state.section == MotionSection::quiet) return {};
    }
    const double d = _actGaps[size_t(act)];
    if (isQuirkAct(act)) {
        _nextQuirkAt = _clock + d;
        // tick() reads these end times to keep look, drive and wag on for as long as the act
        // lasts.
        if (act == MotionAct::look) _lookUntil = _clock + d;
        if (act == MotionAct::nod) _nodUntil = _clock + d;
        if (act == MotionAct::wag) _wagUntil = _clock + d;
    } else {
        _nextActAt = _clock + d;
    }
    return {act};
}

MotionEngine::Acts MotionEngine::click() { return fire(MotionAct::bigJump, false, true); }

MotionEngine::Acts MotionEngine::seek() { return fire(MotionAct::roll, false, true); }

double MotionEngine::uniform() {
    if (_uniformForTest) return _uniformForTest();
    return std::uniform_real_distribution<double>(0.0, 1.0)(_random);
}

void MotionEngine::clearCombos() {
    _pendingBands = 0;
    _gatherStart = -1;
    _comboTimes.clear();
    _comboCounts.clear();
    _bassRun = false;
}

}  // namespace orlun
