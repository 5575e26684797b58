#pragma once
// JSON through nlohmann's ordered_json: member order is kept, as files and bodies show it.
// dump() is compact; text is UTF-8 at the boundary.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace orlun {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Compact dump; invalid UTF-8 in strings is replaced, never thrown on.
QByteArray jsonDump(const Json& value);

// Deepest nesting of arrays and objects accepted in JSON read from disk or from peers.
// Every document this program writes stays far below it; deeper ones are refused whole
// before any code walks them recursively.
inline constexpr int kJsonMaxDepth = 128;

// Parses bytes; nullopt on any syntax error and on nesting deeper than kJsonMaxDepth
// (never throws).
std::optional<Json> jsonParse(const QByteArray& bytes);
std::optional<Json> jsonParse(std::string_view text);
inline std::optional<Json> jsonParse(const char* text) { return jsonParse(std::string_view(text)); }

// A short text of an untrusted value for error messages: its compact JSON (as jsonDump
// writes it) cut to at most maxChars characters, with "…" when cut. Only what the excerpt
// shows is walked, so a huge or deep value costs no more than a small one.
QString jsonExcerpt(const Json& value, int maxChars = 80);

// Typed readers that answer the fallback when the member is absent or of another kind.
QString jsonString(const Json& obj, const char* key, const QString& fallback = {});
std::optional<qint64> jsonInt(const Json& obj, const char* key);
QStringList jsonStringList(const Json& obj, const char* key);

}  // namespace orlun
