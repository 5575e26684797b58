/*
 * Keeps peers as JSON text in the store's local table and reads a lookup by id straight from
 * there. A lookup by certificate goes through a map from fingerprint to device id, built from the
 * table on first need. Saving or removing a peer drops that map, so the next lookup by certificate
 * rebuilds it from what is stored.
 */
#include "sync/node/peer_book.h"

#include "core/errors.h"
#include "sync/transport/net_log.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"

#include <algorithm>

namespace orlun {

namespace {

QString keyOf(const QString& deviceId) {
    return QLatin1String(sync_protocol::kPeerKeyPrefix) + deviceId;
}

Peer decode(const QString& text) {
    const auto json = jsonParse(text.toUtf8());
    if (!json) throw FormatException(QStringLiteral("端末の記録が JSON ではない"));
    return Peer::fromJson(*json);
}

}  // namespace

std::optional<Peer> PeerBook::byId(const QString& deviceId) {
    const auto text = _store->localGet(keyOf(deviceId));
    if (!text) return std::nullopt;
    return decode(*text);
}

std::vector<Peer> PeerBook::all() {
    std::vector<Peer> out;
    for (const auto& [id, text] : _store->localList(QLatin1String(sync_protocol::kPeerKeyPrefix))) {
        try {
            Peer p = decode(text);
            // A record filed under another device's key counts as unreadable: the fingerprint map
            // would otherwise lead byId to a record that is absent or belongs to someone else.
            if (p.deviceId != id) throw FormatException(QStringLiteral("端末の記録の ID が鍵と違う"));
            out.push_back(std::move(p));
        } catch (const std::exception& e) {
            netLog(QStringLiteral("skipped the unreadable peer record ") + id.left(128) +
                   QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Peer& a, const Peer& b) { return a.deviceId < b.deviceId; });
    return out;
}

std::optional<Peer> PeerBook::byFingerprint(const QString& fingerprint) {
    if (!_cacheBuilt) {
        _byFingerprint.clear();
        for (const Peer& p : all()) _byFingerprint.insert(p.fingerprint(), p.deviceId);
        _cacheBuilt = true;
    }
    auto it = _byFingerprint.constFind(fingerprint);
    if (it == _byFingerprint.constEnd()) return std::nullopt;
    // The map gives only the id; the record is read anew, so the caller gets its current fields.
    return byId(*it);
}

void PeerBook::save(const Peer& peer) {
    _store->_tx([&] {
        _store->localSet(keyOf(peer.deviceId), QString::fromUtf8(jsonDump(peer.toJson())));
        _store->log().setTrustedBase(peer.deviceId, peer.trustedAsBase());
    });
    // Dropped only after the transaction: if that throws, the stored records are unchanged and the
    // old map still fits them.
    _cacheBuilt = false;
    _byFingerprint.clear();
}

void PeerBook::remove(const QString& deviceId) {
    _store->_tx([&] {
        _store->localSet(keyOf(deviceId), std::nullopt);
        _store->log().setTrustedBase(deviceId, false);
    });
    _cacheBuilt = false;
    _byFingerprint.clear();
    // Counts even when no record existed, and pairing again does not reset it.
    _removals[deviceId] += 1;
}

void PeerBook::migrateLegacy(bool selfIsBase) {
    for (const auto& [id, text] : _store->localList(QLatin1String(sync_protocol::kPeerKeyPrefix))) {
        auto json = jsonParse(text.toUtf8());
        // A record that has "scanned" is already migrated, which makes repeated runs harmless to
        // newer values.
        if (!json || !json->is_object() || json->contains("scanned")) continue;
        const bool isBase = (*json)["role"].is_string() &&
                            (*json)["role"].get<std::string>() == sync_protocol::kRoleBase;
        // On a base, an old "mobile" record becomes scanned false, theyScanned true; on a mobile,
        // an old "base" record becomes scanned true, theyScanned false. Two devices of the same
        // role get false for both.
        if (selfIsBase) {
            (*json)["scanned"] = false;
            (*json)["theyScanned"] = !isBase;
        } else {
            (*json)["scanned"] = isBase;
            (*json)["theyScanned"] = false;
        }
        try {
            save(Peer::fromJson(*json));
        } catch (const FormatException& e) {
            netLog(QStringLiteral("skipped the unreadable peer record ") + id.left(128) +
                   QStringLiteral(": ") + e.message());
        }
    }
}

}  // namespace orlun
