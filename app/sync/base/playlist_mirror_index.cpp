#include "sync/base/playlist_mirror_index.h"

#include "core/async.h"
#include "sync/base/pace.h"
#include "sync/store/sync_store.h"

#include <chrono>
#include <utility>

#include <qcoro/qcorotimer.h>

namespace orlun {

namespace {

// Entries one step of a build in slices goes through (well under a millisecond).
constexpr qsizetype kStepEntries = 256;

}  // namespace

QString MirrorIndex::pathKey(const QString& path) {
    QString key = path.toLower();
    key.replace(u'\\', u'/');
    return key;
}

MirrorIndexBuilder::MirrorIndexBuilder(MirrorIndex::Sources sources) : _sources(std::move(sources)) {
    if (_sources.store) _index._canonical = _sources.store->songs().canonicalTrackIdFn();
    _combined.reserve(_sources.paths.size() + _sources.received.size());
    _at = _sources.paths.cbegin();
}

void MirrorIndexBuilder::advance(Phase next) {
    _phase = next;
    _row = 0;
    switch (next) {
    case Phase::received:
        _at = _sources.received.cbegin();
        break;
    case Phase::canonical:
        _index._idOfKey.reserve(_combined.size());
        _at = std::as_const(_combined).cbegin();
        break;
    case Phase::library:
        _combined = {};
        _fromReceived = {};
        break;
    default:
        break;
    }
}

bool MirrorIndexBuilder::step(qsizetype entries) {
    for (qsizetype n = 0; n < entries; ++n) {
        switch (_phase) {
        case Phase::own:
            if (_at == _sources.paths.cend()) {
                advance(Phase::received);
                break;
            }
            _combined.insert(MirrorIndex::pathKey(_at.key()), _at.value());
            ++_at;
            break;
        case Phase::received: {
            if (_at == _sources.received.cend()) {
                advance(_sources.store ? Phase::canonical : Phase::done);
                break;
            }
            const QString key = MirrorIndex::pathKey(_at.key());
            // The records are taken in track id order: of two received copies under one key
            // the later one counts.
            const auto held = _combined.constFind(key);
            if (!_fromReceived.contains(key) || held == _combined.cend() || *held < _at.value()) {
                _combined.insert(key, _at.value());
                _fromReceived.insert(key);
            }
            ++_at;
            break;
        }
        case Phase::canonical:
            if (_at == std::as_const(_combined).cend()) {
                advance(Phase::library);
                break;
            }
            _index._idOfKey.insert(_at.key(), _sources.store->songs().canonicalTrackId(_at.value()));
            ++_at;
            break;
        case Phase::library: {
            if (_row == _sources.library.size()) {
                advance(Phase::done);
                break;
            }
            const QString& path = _sources.library.at(_row++);
            const auto it = _index._idOfKey.constFind(MirrorIndex::pathKey(path));
            if (it != _index._idOfKey.cend() && !_index._pathOfId.contains(*it)) _index._pathOfId.insert(*it, path);
            break;
        }
        case Phase::done:
            return false;
        }
    }
    return _phase != Phase::done;
}

MirrorIndex MirrorIndex::build(Sources sources) {
    MirrorIndexBuilder builder(std::move(sources));
    while (builder.step(kStepEntries)) {
    }
    return builder.take();
}

std::optional<QString> MirrorIndex::trackIdOf(const QString& path) const {
    auto it = _idOfKey.constFind(pathKey(path));
    if (it == _idOfKey.cend()) return std::nullopt;
    return canon(*it);
}

std::optional<QString> MirrorIndex::pathOf(const QString& trackId) const {
    auto it = _pathOfId.constFind(canon(trackId));
    if (it == _pathOfId.cend()) return std::nullopt;
    return *it;
}

// ---- the cache ----

MirrorIndexCache::MirrorIndexCache(Inputs& inputs, qsizetype sliceFrom) : _inputs(inputs), _sliceFrom(sliceFrom) {}

MirrorIndexCache::~MirrorIndexCache() = default;

void MirrorIndexCache::takeOver(MirrorIndex index, MirrorIndex::Sources sources) {
    std::swap(_index, index);
    _builtFrom = std::move(sources);
    ++_builds;
}

std::optional<MirrorIndex> MirrorIndexCache::current(std::function<void()> whole) {
    if (!_rebuilding && _inputs.sourcesReady()) {
        MirrorIndex::Sources sources = _inputs.sources();
        if (heldIsOf(sources)) return _index;
        if (sources.size() < _sliceFrom) {
            MirrorIndex built = MirrorIndex::build(sources);
            takeOver(std::move(built), std::move(sources));
            return _index;
        }
    }
    if (whole) _whenWhole.push_back(std::move(whole));
    if (!_rebuilding) startDetached(rebuildInSlices());
    return std::nullopt;
}

MirrorIndex MirrorIndexCache::now() {
    MirrorIndex::Sources sources = _inputs.sources();
    if (!heldIsOf(sources)) {
        MirrorIndex built = MirrorIndex::build(sources);
        takeOver(std::move(built), std::move(sources));
    }
    return _index;
}

QCoro::Task<> MirrorIndexCache::rebuildInSlices() {
    const std::weak_ptr<const bool> life = _life;
    _rebuilding = true;
    const auto finish = [this] {
        _rebuilding = false;
        for (const std::function<void()>& whole : std::exchange(_whenWhole, {})) whole();
    };
    // Never within the question that started it: the waiters learn of it afterwards.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (life.expired()) co_return;
    for (;;) {
        auto preparing = _inputs.prepareSources();
        co_await std::move(preparing);
        if (life.expired()) co_return;
        MirrorIndex::Sources sources = _inputs.sources();
        // Back to what the held index was built from (or it was built at once meanwhile).
        if (heldIsOf(sources)) break;
        const quint64 epoch = _inputs.epoch();
        std::optional<MirrorIndex> built;
        try {
            MirrorIndexBuilder builder(sources);
            Pace pace;
            bool more = true;
            while (more) {
                more = builder.step(kStepEntries);
                if (!more || !pace.sliceUsed()) continue;
                auto rest = pace.rest();
                co_await std::move(rest);
                if (life.expired()) co_return;
                // The store the ids come from belongs to another sync run: start over.
                if (_inputs.epoch() != epoch) break;
            }
            if (!more) built = builder.take();
        } catch (...) {
            // The store failed: the held index stays, and the next question starts again.
            finish();
            co_return;
        }
        if (!built) continue;
        // The sources moved on while the index was built: it is built again.
        auto again = _inputs.prepareSources();
        co_await std::move(again);
        if (life.expired()) co_return;
        if (!(_inputs.sources() == sources)) continue;
        takeOver(std::move(*built), std::move(sources));
        break;
    }
    finish();
}

}  // namespace orlun
