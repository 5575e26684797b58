/*
 * Keeps preferences as members of one Json object in memory and hands it to persist() after each
 * change. Getters read memory only and answer nullopt for a missing key or another kind. The
 * file-backed store loads the object once, in its constructor, and rewrites the whole file on each
 * persist().
 */
#include "core/pref_store.h"

#include <QFile>
#include <QStandardPaths>

#include "core/atomic_file.h"

namespace orlun {

// The pointer leads into _values and holds only until the next put() or remove(), which may move
// the members.
const Json* PrefStore::find(const QString& key) const {
    auto it = _values.find(key.toStdString());
    return it == _values.end() ? nullptr : &*it;
}

std::optional<bool> PrefStore::getBool(const QString& key) const {
    const Json* v = find(key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> PrefStore::getInt(const QString& key) const {
    const Json* v = find(key);
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> PrefStore::getDouble(const QString& key) const {
    const Json* v = find(key);
    // Whole numbers are accepted too, so a stored 2 reads as 2.0; getInt() does not take 2.0 in
    // return.
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<QString> PrefStore::getString(const QString& key) const {
    const Json* v = find(key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return toQ(v->get<std::string>());
}

std::optional<QStringList> PrefStore::getStringList(const QString& key) const {
    const Json* v = find(key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    QStringList out;
    for (const auto& item : *v) {
        // One item of another kind voids the whole list, unlike jsonStringList(), which skips it.
        if (!item.is_string()) return std::nullopt;
        out.append(toQ(item.get<std::string>()));
    }
    return out;
}

bool PrefStore::contains(const QString& key) const { return find(key) != nullptr; }

QStringList PrefStore::keys(const QString& prefix) const {
    QStringList out;
    // Keys come in the order they were first stored, since Json keeps member order.
    for (auto it = _values.begin(); it != _values.end(); ++it) {
        QString k = toQ(it.key());
        if (prefix.isEmpty() || k.startsWith(prefix)) out.append(k);
    }
    return out;
}

bool PrefStore::put(const QString& key, Json value) {
    // Memory changes before the write, so after a false result the getters already give the new
    // value.
    _values[key.toStdString()] = std::move(value);
    return persist();
}

bool PrefStore::setBool(const QString& key, bool value) { return put(key, value); }
bool PrefStore::setInt(const QString& key, qint64 value) { return put(key, value); }
bool PrefStore::setDouble(const QString& key, double value) { return put(key, value); }
bool PrefStore::setString(const QString& key, const QString& value) {
    return put(key, value.toStdString());
}
bool PrefStore::setStringList(const QString& key, const QStringList& value) {
    Json list = Json::array();
    for (const QString& s : value) list.push_back(s.toStdString());
    return put(key, std::move(list));
}

bool PrefStore::remove(const QString& key) {
    // Removing an absent key succeeds without a write.
    if (_values.erase(key.toStdString()) == 0) return true;
    return persist();
}

FilePrefStore::FilePrefStore(QString path) : _path(std::move(path)) {
    removeStaleTemporaries(_path);
    QFile file(_path);
    // A missing file is a normal first start: nothing to keep, and writing stays allowed.
    if (!file.exists()) return;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // readAll() returns what it got even when reading failed, so the error is checked before
        // the bytes are parsed.
        if (file.error() == QFileDevice::NoError) {
            auto parsed = jsonParse(bytes);
            if (parsed && parsed->is_object()) {
                _values = std::move(*parsed);
                return;
            }
        }
    }
    // A file that exists but cannot be read or parsed is kept beside it before anything
    // is written over it; when even that copy fails, the file is never written.
    _keepFile = !keepBrokenCopy(_path);
}

QString FilePrefStore::defaultPath() {
    // The generic location carries no application name, so the folder is spelt out here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orlun-player/preferences.json");
}

bool FilePrefStore::persist() {
    // With the unreadable file left in place, changes last only as long as this object and each
    // setter reports false.
    if (_keepFile) return false;
    // Doubles keep a fraction in the text (1.0, not 1), so they read back as doubles.
    return writeFileAtomic(_path, jsonDump(_values));
}

}  // namespace orlun
