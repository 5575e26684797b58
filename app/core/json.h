#pragma once
// JSON through nlohmann's ordered_json: member order is kept, as files and bodies show it.
// dump() is compact; text is UTF-8 at the boundary.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace orlun {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Compact dump; invalid UTF-8 in strings is replaced, never thrown on.
QByteArray jsonDump(const Json& value);

// Parses bytes; nullopt on any syntax error (never throws).
std::optional<Json> jsonParse(const QByteArray& bytes);

// Typed readers that answer the fallback when the member is absent or of another kind.
QString jsonString(const Json& obj, const char* key, const QString& fallback = {});
std::optional<qint64> jsonInt(const Json& obj, const char* key);
QStringList jsonStringList(const Json& obj, const char* key);

}  // namespace orlun
