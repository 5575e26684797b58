#pragma once
// JSON bodies of the handshake and change-exchange endpoints, built and read in one place.
// The node and its sessions work on the domain values; this file knows the keys and their
// order.
//
// Thread: any (pure functions). Readers throw FormatException where a request must fail
// with 400.

#include "core/json.h"
#include "sync/store/change.h"
#include "sync/store/store_types.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace orlun::wire {

// The hold state one device declares toward another.
struct HoldState {
    qint64 at = 0;
    std::optional<QString> boot;
    std::optional<QString> reason;
};

// {"level", "minLevel", "pkg"} of this build.
Json levelBody();
// "deviceId", "role", "protocol", "time" (UTC, ISO-8601 with milliseconds and "Z"), then the
// level fields.
Json helloBody(const QString& deviceId, const QString& role, const QDateTime& now);
// {"reason": "update_required", level fields, "platform", ["name"]}.
Json refusalBody(const QString& platform, const std::optional<QString>& name);
// {"holdsYou": normalised reason or null, "holdAt", ["holdBoot"]}.
Json holdBody(const HoldState& hold);
// Appends the members of `extra` to `body` in their order.
void append(Json& body, const Json& extra);

// A version vector from a JSON value: an object's entries, each a number truncated to an
// integer (FormatException for a non-number); anything else gives an empty vector.
VersionVector readVector(const Json& value);
Json vectorJson(const VersionVector& vector);

// One origin of a heads object: {"seq", "hlc" or null}.
struct Head {
    qint64 seq = 0;
    std::optional<QString> hlc;
};
// {origin: {"seq", "hlc"}} in the given order.
Json headsJson(const std::vector<std::pair<QString, Head>>& heads);

// The changes of a body's "changes" (absent or null: none); every entry is decoded before
// anything is used, so a bad one fails the whole list (FormatException).
std::vector<Change> readChanges(const Json& body);
Json changesJson(const std::vector<Change>& changes);

// Member of an object that must be a string (FormatException otherwise).
QString requireString(const Json& body, const char* key);
// Member that must be a boolean or absent (FormatException otherwise).
std::optional<bool> optionalBool(const Json& body, const char* key);

}  // namespace orlun::wire
