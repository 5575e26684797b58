#pragma once
// The preferences store: typed values (bool, int64, double, string, string list) by key.
// FilePrefStore keeps them in one JSON file under the XDG config folder, rewritten
// atomically on every change; MemoryPrefStore keeps them in memory (tests).
//
// A getter answers nullopt when the key is absent or holds another kind (an int64 may be
// read as a double). Thread: main thread only.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

namespace orlun {

class PrefStore {
public:
    virtual ~PrefStore() = default;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    // Keys in insertion order; with a prefix, only those that begin with it.
    QStringList keys(const QString& prefix = {}) const;

    // Each setter stores the value and persists it; false when persisting failed (the
    // value is kept in memory all the same).
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

protected:
    virtual bool persist() = 0;
    Json _values = Json::object();

private:
    const Json* find(const QString& key) const;
    bool put(const QString& key, Json value);
};

class MemoryPrefStore final : public PrefStore {
public:
    int writes() const noexcept { return _writes; }

protected:
    bool persist() override {
        ++_writes;
        return true;
    }

private:
    int _writes = 0;
};

class FilePrefStore final : public PrefStore {
public:
    // Loads path when it exists and parses as a JSON object; otherwise starts empty. Removes
    // temporaries that killed writes left beside the file. A file that exists but cannot be
    // read or parsed is first copied to "<name>.broken" (see keepBrokenCopy); when that copy
    // fails, nothing is ever written over the file (every setter answers false).
    explicit FilePrefStore(QString path);
    // $XDG_CONFIG_HOME/orlun-player/preferences.json
    static QString defaultPath();
    const QString& path() const noexcept { return _path; }
    // True when the file could not be read and could not be copied aside: it is left alone.
    bool keepsFile() const noexcept { return _keepFile; }

protected:
    bool persist() override;

private:
    QString _path;
    bool _keepFile = false;
};

}  // namespace orlun
