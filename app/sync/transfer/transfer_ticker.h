#pragma once
// TransferTicker: the progress throttle of one transfer (report() is its emit step). It reports the start (its creator
// emits `active` right after construction), then `active` again after a chunk that brings
// the byte count at least 256 KiB past the last report or arrives at least one second after
// it, and one terminal step (`done` or `failed`). There is no timer: the test runs when a
// chunk arrives.
//
// Thread: the main loop.

#include "core/clock.h"

#include <QString>
#include <functional>
#include <optional>

namespace orlun {

// States of one served or received file, in this order.
enum class ServeState { active, done, failed };

class TransferTicker {
public:
    using OnEmit = std::function<void(ServeState state, qint64 bytes, const std::optional<QString>& reason)>;

    static constexpr qint64 kStepBytes = 0x40000;
    static constexpr qint64 kStepMs = 1000;

    TransferTicker(const Clock& clock, qint64 startBytes, OnEmit onEmit)
        : _clock(&clock), _onEmit(std::move(onEmit)), _position(startBytes), _lastAt(clock.elapsedMs()) {}

    void add(qint64 count) {
        _position += count;
        if (_position - _lastEmitted >= kStepBytes || _clock->elapsedMs() - _lastAt >= kStepMs) {
            report(ServeState::active);
        }
    }
    void report(ServeState state, const std::optional<QString>& reason = std::nullopt,
              std::optional<qint64> bytes = std::nullopt) {
        if (_finished) return;
        if (bytes) _position = *bytes;
        if (state != ServeState::active) _finished = true;
        _lastEmitted = _position;
        _lastAt = _clock->elapsedMs();
        if (_onEmit) _onEmit(state, _position, reason);
    }

    qint64 position() const noexcept { return _position; }
    qint64 lastEmitted() const noexcept { return _lastEmitted; }
    bool finished() const noexcept { return _finished; }

private:
    const Clock* _clock;
    OnEmit _onEmit;
    qint64 _position;
    qint64 _lastEmitted = 0;
    qint64 _lastAt;
    bool _finished = false;
};

}  // namespace orlun
