/*
 * Copies a channel argument into one map at construction and answers typed lookups from it. The
 * readers test the stored type before converting, because QVariant's own conversions would turn
 * the text "12" into a number and a missing key into false.
 */
#include "channel_args.h"

#include <QMetaType>
#include <limits>

namespace orlun {

namespace {

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

}  // namespace

ChannelArgs::ChannelArgs(const QVariant& argument) {
    if (argument.typeId() == QMetaType::QVariantMap) {
        _map = argument.toMap();
    } else if (argument.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = argument.toHash();
        // Copying a hash into the map leaves the readers a single container to deal with.
        for (auto it = hash.begin(); it != hash.end(); ++it) _map.insert(it.key(), it.value());
    }
}

std::optional<bool> ChannelArgs::boolean(const QString& key) const {
    const QVariant v = _map.value(key);
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

std::optional<QString> ChannelArgs::text(const QString& key) const {
    const QVariant v = _map.value(key);
    if (!isText(v)) return std::nullopt;
    return v.toString();
}

std::optional<qint64> ChannelArgs::integer(const QString& key) const {
    const QVariant v = _map.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UInt:
        return qint64(v.toUInt());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 u = v.toULongLong();
        // Values above 9223372036854775807 count as absent; the cast below would turn 2^63 into a
        // negative number.
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> ChannelArgs::real(const QString& key) const {
    const QVariant v = _map.value(key);
    // Integers are refused, so a 1 sent as an int is absent here while 1.0 is present.
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float) return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> ChannelArgs::texts(const QString& key) const {
    const QVariant v = _map.value(key);
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList out;
    for (const QVariant& item : v.toList()) {
        // One element of another kind rejects the whole list: ["a", 1] is absent, not ["a"]. An
        // empty list passes and is returned empty.
        if (!isText(item)) return std::nullopt;
        out << item.toString();
    }
    return out;
}

std::optional<QVariantMap> ChannelArgs::textMap(const QString& key) const {
    const QVariant v = _map.value(key);
    QVariantMap out;
    if (v.typeId() == QMetaType::QVariantMap) {
        out = v.toMap();
    } else if (v.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = v.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it) out.insert(it.key(), it.value());
    } else {
        return std::nullopt;
    }
    // Runs after the copy so that both map kinds share the test; an empty map passes.
    for (const QVariant& value : out) {
        if (!isText(value)) return std::nullopt;
    }
    return out;
}

}  // namespace orlun
