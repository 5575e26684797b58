#pragma once
// Hybrid logical clock values and the per-store clock that produces them.
//
// Text form (also the wire and the stored form): wall as 15 decimal digits, "-", counter
// as 6 lower-case hex digits, "-", device id. Because the widths are fixed, text order is
// clock order, and the store compares stored clock texts directly.
//
// Thread: the store's loop only.

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace orlun {

class Hlc {
public:
    // Largest counter the fixed-width text form can hold.
    static constexpr qint64 kMaxCounter = 0xFFFFFF;

    Hlc() = default;
    Hlc(qint64 wall, qint64 counter, QString deviceId)
        : _wall(wall), _counter(counter), _deviceId(std::move(deviceId)) {}

    qint64 wall() const noexcept { return _wall; }
    qint64 counter() const noexcept { return _counter; }
    const QString& deviceId() const noexcept { return _deviceId; }

    // Throws SourcedFormatException ("HLC の形ではない") for a malformed text.
    static Hlc parse(const QString& text);
    // Like parse, but nullopt instead of an error.
    static std::optional<Hlc> tryParse(const QString& text) noexcept;
    // The device id part of a clock text, or nullopt when the text does not parse.
    static std::optional<QString> deviceOf(const QString& text) noexcept;

    QString toString() const;
    // Negative, zero or positive: by wall, counter, then device id (code unit order).
    int compareTo(const Hlc& other) const noexcept;

    bool operator==(const Hlc& o) const noexcept { return compareTo(o) == 0; }
    bool operator<(const Hlc& o) const noexcept { return compareTo(o) < 0; }
    bool operator>(const Hlc& o) const noexcept { return compareTo(o) > 0; }
    bool operator<=(const Hlc& o) const noexcept { return compareTo(o) <= 0; }

private:
    qint64 _wall = 0;
    qint64 _counter = 0;
    QString _deviceId;
};

inline size_t qHash(const Hlc& h, size_t seed = 0) noexcept {
    return qHashMulti(seed, h.wall(), h.counter(), h.deviceId());
}

// One per store. The physical time source answers whole milliseconds since the epoch.
class HlcClock {
public:
    using TimeSource = std::function<qint64()>;

    HlcClock(QString deviceId, TimeSource physical, std::optional<Hlc> last = std::nullopt);

    // The next value for a local change; it becomes the last value. Never fails.
    Hlc now();
    // Takes note of a clock value seen in a remote change. Never fails.
    void receive(const Hlc& remote);
    const Hlc& last() const noexcept { return _last; }
    const QString& deviceId() const noexcept { return _deviceId; }

    // A remote value further ahead of physical time than this is ignored.
    static constexpr qint64 kMaxAheadMs = 86'400'000;

private:
    QString _deviceId;
    TimeSource _physical;
    Hlc _last;
};

}  // namespace orlun
