#pragma once
// Reading a channel call's argument as a map of text keys. A missing argument, or any
// value that is not a map, counts as an empty map; a missing key, or a value of another
// kind, counts as absent and the reader answers nullopt (callers supply the default).
// Thread: any (pure).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace orlun {

class ChannelArgs {
public:
    explicit ChannelArgs(const QVariant& argument);

    bool isEmpty() const { return _map.isEmpty(); }
    const QVariantMap& map() const { return _map; }
    bool contains(const QString& key) const { return _map.contains(key); }

    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    // A 32- or 64-bit integer (a double is not an integer).
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    // A list whose every element is a text; any other list or kind is absent.
    std::optional<QStringList> texts(const QString& key) const;
    // A map whose every value is a text.
    std::optional<QVariantMap> textMap(const QString& key) const;

    bool boolOr(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }
    QString textOr(const QString& key, const QString& fallback = {}) const {
        return text(key).value_or(fallback);
    }

private:
    QVariantMap _map;
};

}  // namespace orlun
