#pragma once
// One record of the replicated change log: written once by its origin device, numbered
// gap-free per origin, stamped by the origin's clock and copied to every peer.
//
// JSON form (the wire form): {"o": origin, "s": seq, "h": clock text, "k": kind, "i": id,
// "f": field map}. The stored data column is the compact JSON of the field map.
//
// Thread: any (plain value).

#include "core/json.h"
#include "sync/store/hlc.h"

#include <QString>

namespace orlun {

namespace kinds {
inline constexpr char kTrack[] = "track";
inline constexpr char kPlaylist[] = "playlist";
inline constexpr char kRow[] = "row";
inline constexpr char kSel[] = "sel";
inline constexpr char kCount[] = "count";
inline constexpr char kDevice[] = "device";
bool isKnown(const QString& kind) noexcept;
}  // namespace kinds

struct Change {
    QString origin;
    qint64 seq = 0;
    Hlc hlc;
    QString kind;
    QString id;
    Json data = Json::object();  // field name -> null, text, number or boolean

    // Throws SourcedFormatException: "知らない変更の種類" (kind), "変更の値に使えない形"
    // (a value), "HLC の形ではない" (clock), "変更の形ではない" (a missing or mistyped key).
    static Change fromJson(const Json& json);
    Json toJson() const;
    // "Change(origin#seq kind/id data)", for debugging.
    QString toString() const;
    // Compact JSON text of the field map, as stored.
    std::string dataText() const;
};

// Whether a JSON value is an integer in the store's sense: a JSON integer that fits a
// signed 64-bit value (5.0 is not one).
bool isJsonInteger(const Json& v) noexcept;
std::optional<qint64> jsonInteger(const Json& v) noexcept;

// Whether a field value is true (the JSON literal).
inline bool isTrue(const Json& v) noexcept {
    return v.is_boolean() && v.get<bool>();
}

// Member of a field map, or null when absent.
const Json& fieldOf(const Json& map, const char* key) noexcept;
inline const Json& fieldOf(const Json& map, const std::string& key) noexcept {
    return fieldOf(map, key.c_str());
}

// The text of a string value, or nullopt for anything else.
std::optional<QString> textOf(const Json& v);

// Parses stored JSON text; nullopt when malformed.
std::optional<Json> parseJsonText(const std::string& text);
// Parses a stored field value (always valid JSON when the store wrote it); null when not.
Json decodeValue(const std::string& text);
// Compact JSON text of a value.
std::string encodeValue(const Json& v);
// JSON text of a string value (e.g. to match a stored field).
std::string jsonText(const QString& s);

}  // namespace orlun
