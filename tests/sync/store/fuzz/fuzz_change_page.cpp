// A peer's page of changes: JSON text -> changes (malformed ones fail to decode) -> applied
// to a fresh in-memory store -> every reader of the store. Nothing may crash or throw past
// the decoding.

#include "core/clock.h"
#include "core/json.h"
#include "sync/store/sync_store.h"

#include <cstdint>
#include <cstring>
#include <random>

using namespace orlun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * 1024 * 1024) return 0;  // deep nesting and long values stay reachable
    const auto page = jsonParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!page || !page->is_array()) return 0;
    std::vector<Change> changes;
    // A malformed item is dropped alone; the well-formed ones around it are still applied.
    for (const Json& item : *page) {
        try {
            changes.push_back(Change::fromJson(item));
        } catch (const FormatException&) {
        }
    }
    static ManualClock clock;
    // Seeded alike for each input, so a failing input meets the same random bytes when it is run
    // again. The callback shares ownership, which keeps the generator alive after this function's
    // own pointer is gone.
    auto rng = std::make_shared<std::mt19937_64>(1);
    auto store = SyncStore::open(QStringLiteral("dev-me"), QStringLiteral(":memory:"), clock,
                                 [rng](unsigned char* b, size_t n) {
                                     for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(*rng)();
                                 });
    store->devices().declareRole(QStringLiteral("base"));
    // Trust is given before the page is applied, so that selections made by these origins can take
    // effect and the selection readers have something to work on.
    for (const Change& c : changes) {
        if (c.kind == QLatin1String("device") && c.origin != store->deviceId() &&
            c.origin.size() < 40) {
            try {
                store->log().setTrustedBase(c.origin, true);
            } catch (const ArgumentError&) {
            }
        }
    }
    // Outside any try block: an exception from here on ends the run and counts as a finding.
    store->log().applyRemote(changes);
    // The results are thrown away, as only a crash or an exception matters.
    for (const auto& t : store->songs().tracks()) {
        store->songs().playCount(t.id);
        store->songs().trackLyrics(t.id);
        store->songs().aliasesOf(t.id);
        store->songs().creatorsOf(t.id);
        store->songs().trashMark(t.id);
    }
    for (const auto& [id, fields] : store->_entities(QStringLiteral("playlist"))) {
        store->lists().rows(id, true);
        store->lists().playlistTrackIds(id);
    }
    // These ids come from the page itself, so the readers must cope with whatever text a peer used
    // as a device id.
    for (const auto& [id, fields] : store->_entities(QStringLiteral("device"))) {
        store->selection().selections(id);
        store->selection().wantedTracks(id);
        store->selection().selectionSummary(id);
        store->devices().deviceName(id);
        store->devices().deviceStorage(id);
        store->devices().mirrorsFrom(id, QStringLiteral("x"));
        store->selection().devicesExcluding(id);
    }
    store->selection().baseWantedTracks({});
    store->log().changesSince({});
    return 0;
}
