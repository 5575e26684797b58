#include "sync/store/hlc.h"

#include <cstdio>

#include "sync/store/store_errors.h"

namespace orlun {

namespace {

const QString kBadHlc = QStringLiteral("HLC の形ではない");

// Parses digits of the given base; nullopt for an empty, non-digit or oversized text
// (at most 18 decimal or 15 hex digits, so the value always fits).
std::optional<qint64> parseDigits(QStringView s, int base) {
    if (s.isEmpty() || s.size() > (base == 16 ? 15 : 18)) return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        int d;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            d = u - '0';
        } else if (base == 16 && u >= 'a' && u <= 'f') {
            d = u - 'a' + 10;
        } else if (base == 16 && u >= 'A' && u <= 'F') {
            d = u - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (d >= base) return std::nullopt;
        v = v * base + d;
    }
    return v;
}

}  // namespace

Hlc Hlc::parse(const QString& text) {
    const qsizetype i = text.indexOf(QLatin1Char('-'));
    if (i <= 0) throw SourcedFormatException(kBadHlc, text);
    const qsizetype j = text.indexOf(QLatin1Char('-'), i + 1);
    if (j < 0) throw SourcedFormatException(kBadHlc, text);
    const auto wall = parseDigits(QStringView(text).left(i), 10);
    const auto counter = parseDigits(QStringView(text).mid(i + 1, j - i - 1), 16);
    if (!wall || !counter) throw SourcedFormatException(kBadHlc, text);
    return Hlc(*wall, *counter, text.mid(j + 1));
}

std::optional<Hlc> Hlc::tryParse(const QString& text) noexcept {
    try {
        return parse(text);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

std::optional<QString> Hlc::deviceOf(const QString& text) noexcept {
    auto h = tryParse(text);
    if (!h) return std::nullopt;
    return h->deviceId();
}

QString Hlc::toString() const {
    // Widths are minimums: a longer wall or counter is written in full, never cut.
    if (_wall >= 0 && _counter >= 0) {
        // The common form, written directly (every change and field stores this text).
        char head[48];
        const int n = std::snprintf(head, sizeof head, "%015lld-%06llx-", static_cast<long long>(_wall),
                                    static_cast<unsigned long long>(_counter));
        QString out;
        out.reserve(n + _deviceId.size());
        out.append(QLatin1String(head, n));
        out.append(_deviceId);
        return out;
    }
    return QStringLiteral("%1-%2-%3")
        .arg(_wall, 15, 10, QLatin1Char('0'))
        .arg(_counter, 6, 16, QLatin1Char('0'))
        .arg(_deviceId);
}

int Hlc::compareTo(const Hlc& o) const noexcept {
    if (_wall != o._wall) return _wall < o._wall ? -1 : 1;
    if (_counter != o._counter) return _counter < o._counter ? -1 : 1;
    const int c = QString::compare(_deviceId, o._deviceId, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

HlcClock::HlcClock(QString deviceId, TimeSource physical, std::optional<Hlc> last)
    : _deviceId(std::move(deviceId)), _physical(std::move(physical)) {
    _last = last ? Hlc(last->wall(), last->counter(), _deviceId) : Hlc(0, 0, _deviceId);
}

Hlc HlcClock::now() {
    const qint64 p = _physical();
    if (_last.wall() >= p) {
        // A counter past the fixed width would make the text sort before older values;
        // move to the next millisecond instead.
        if (_last.counter() >= Hlc::kMaxCounter) {
            _last = Hlc(_last.wall() + 1, 0, _deviceId);
        } else {
            _last = Hlc(_last.wall(), _last.counter() + 1, _deviceId);
        }
    } else {
        _last = Hlc(p, 0, _deviceId);
    }
    return _last;
}

void HlcClock::receive(const Hlc& remote) {
    const qint64 p = _physical();
    if (remote.wall() > p + kMaxAheadMs) return;
    if (remote.counter() < 0) return;
    if (remote.counter() > Hlc::kMaxCounter) {
        // A counter beyond the fixed width is never adopted (our next stamps would outgrow
        // it), but its wall is: the next local stamp moves to the following millisecond, so
        // a later local edit still wins over that change.
        if (remote.wall() >= _last.wall()) _last = Hlc(remote.wall(), Hlc::kMaxCounter, _deviceId);
        return;
    }
    if (remote.wall() > _last.wall()) {
        _last = Hlc(remote.wall(), remote.counter(), _deviceId);
    } else if (remote.wall() == _last.wall() && remote.counter() > _last.counter()) {
        _last = Hlc(remote.wall(), remote.counter(), _deviceId);
    }
}

}  // namespace orlun
