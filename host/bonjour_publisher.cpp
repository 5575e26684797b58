/*
 * Announces one service on the local network through the Avahi daemon and keeps it announced
 * across name collisions and daemon restarts. Avahi's callbacks run on the poll's own thread with
 * the poll lock held, and the public methods take that same lock before they touch the shared
 * client, group, service and name. publish() registers at once or, while the daemon is still
 * settling the host name, leaves it to onClient. _wanted records that a service should be up, and
 * the callbacks read it to decide whether to add the service again.
 */
#include "bonjour_publisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace orlun {

namespace {

// Holds the poll lock for a scope. The callbacks don't use it, since they already run under the
// lock.
struct Locked {
    AvahiThreadedPoll* poll;
    explicit Locked(AvahiThreadedPoll* p) : poll(p) {
        if (poll) avahi_threaded_poll_lock(poll);
    }
    ~Locked() {
        if (poll) avahi_threaded_poll_unlock(poll);
    }
};

// Drops one trailing dot, so "_http._tcp." becomes "_http._tcp", the form Avahi's strict type
// check accepts.
QByteArray avahiType(const QString& type) {
    QString t = type;
    if (t.endsWith(u'.')) t.chop(1);
    return t.toUtf8();
}

// Bounds the retries within one addLocked call, to 21 attempts at most. A collision reported later
// through onGroup starts a new call with a new count.
constexpr int maxRenames = 20;

}  // namespace

BonjourPublisher::BonjourPublisher() {
    _poll = avahi_threaded_poll_new();
    // Without a running poll _poll stays null, and each public method checks for that first:
    // publish() returns false and publishedName() is empty.
    if (_poll && avahi_threaded_poll_start(_poll) < 0) {
        avahi_threaded_poll_free(_poll);
        _poll = nullptr;
    }
}

BonjourPublisher::~BonjourPublisher() {
    if (!_poll) return;
    // Must run without the poll lock, as it waits for the poll's thread. The client is freed
    // before the poll whose watches and timers it uses.
    avahi_threaded_poll_stop(_poll);
    // The poll's thread has ended: no callback runs any more.
    if (_client) avahi_client_free(_client);  // frees its groups too
    avahi_threaded_poll_free(_poll);
}

bool BonjourPublisher::ensureClient() {
    if (_client) return true;
    int error = 0;
    // NO_FAIL yields a client even when no daemon runs; it then waits in the CONNECTING state. A
    // non-null client therefore doesn't mean a reachable daemon, and publish() checks the state
    // itself.
    _client = avahi_client_new(avahi_threaded_poll_get(_poll), AVAHI_CLIENT_NO_FAIL,
                               [](AvahiClient* c, AvahiClientState s, void* self) {
                                   onClient(c, int(s), self);
                               },
                               this, &error);
    return _client != nullptr;
}

bool BonjourPublisher::publish(const Service& service) {
    if (!_poll) return false;
    Locked lock(_poll);
    if (_group) avahi_entry_group_reset(_group);
    // Cleared before ensureClient, because avahi_client_new may call onClient at once, which would
    // otherwise add the previous service again. A failed publish() thus leaves nothing announced.
    _wanted = false;
    if (!ensureClient()) return false;
    _service = service;
    _name = service.name.toUtf8();
    const AvahiClientState state = avahi_client_get_state(_client);
    if (state == AVAHI_CLIENT_S_REGISTERING || state == AVAHI_CLIENT_S_COLLISION) {
        // The daemon is still naming the host; the service follows once it runs. Check
        // what can be checked now.
        if (!avahi_is_valid_service_name(_name.constData()) ||
            !avahi_is_valid_service_type_strict(avahiType(service.type).constData())) {
            return false;
        }
        _wanted = true;
        return true;
    }
    if (state != AVAHI_CLIENT_S_RUNNING) return false;  // no daemon
    if (addLocked() != AVAHI_OK) {
        // The entry may have been added before the commit failed; the reset empties the group for
        // the next attempt.
        if (_group) avahi_entry_group_reset(_group);
        return false;
    }
    _wanted = true;
    return true;
}

void BonjourPublisher::stop() {
    if (!_poll) return;
    Locked lock(_poll);
    // This also cancels a service still waiting for the daemon, as onClient adds nothing while
    // _wanted is false. Client and group are kept for the next publish().
    _wanted = false;
    if (_group) avahi_entry_group_reset(_group);
}

// Gives the name after any renames, which may differ from the one asked for. It can be set before
// the network has confirmed it.
QString BonjourPublisher::publishedName() const {
    if (!_poll) return {};
    Locked lock(_poll);
    return _wanted ? QString::fromUtf8(_name) : QString();
}

// Needs the poll lock, a client and an empty group. AVAHI_OK means only that the commit was
// accepted: a name conflict with another host arrives later in onGroup.
int BonjourPublisher::addLocked() {
    if (!_group) {
        _group = avahi_entry_group_new(_client,
                                       [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) {
                                           onGroup(g, int(s), self);
                                       },
                                       this);
        if (!_group) return avahi_client_errno(_client);
    }
    AvahiStringList* txt = nullptr;
    // Avahi's list functions prepend, so walking backwards keeps the order of _service.txt.
    for (auto it = _service.txt.crbegin(); it != _service.txt.crend(); ++it) {
        const auto& [key, value] = *it;
        // The explicit length lets a value hold any bytes, including zeros.
        txt = avahi_string_list_add_pair_arbitrary(
            txt, key.toUtf8().constData(), reinterpret_cast<const uint8_t*>(value.constData()),
            size_t(value.size()));
    }
    const QByteArray type = avahiType(_service.type);
    // Starts as a collision so that the loop makes its first attempt.
    int result = AVAHI_ERR_COLLISION;
    for (int i = 0; i <= maxRenames && result == AVAHI_ERR_COLLISION; ++i) {
        result = avahi_entry_group_add_service_strlst(_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                      AvahiPublishFlags(0), _name.constData(),
                                                      type.constData(), nullptr, nullptr,
                                                      _service.port, txt);
        if (result == AVAHI_ERR_COLLISION) renameLocked();
    }
    avahi_string_list_free(txt);
    if (result < 0) return result;
    return avahi_entry_group_commit(_group);
}

void BonjourPublisher::renameLocked() {
    // Turns "Music" into "Music #2", then "Music #3". On null the name stays as it was, and the
    // retry limit ends the loop in addLocked.
    char* next = avahi_alternative_service_name(_name.constData());
    if (next) {
        _name = QByteArray(next);
        avahi_free(next);
    }
}

void BonjourPublisher::onClient(AvahiClient* client, int state, void* self) {
    auto* p = static_cast<BonjourPublisher*>(self);
    switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        // addLocked creates the group from _client, so the member has to be set before
        // avahi_client_new has returned.
        p->_client = client;  // may be called from inside avahi_client_new
        // A group that still has entries is left alone, so the service isn't added twice.
        if (p->_wanted && (!p->_group || avahi_entry_group_is_empty(p->_group))) {
            if (p->addLocked() != AVAHI_OK && p->_group) avahi_entry_group_reset(p->_group);
        }
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host is being renamed: withdraw until it runs again.
        if (p->_group) avahi_entry_group_reset(p->_group);
        break;
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away: a new client waits for it to come back. The old one is
        // freed outside its own callback.
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            const AvahiPoll* api = avahi_threaded_poll_get(p->_poll);
            // The timeout is an absolute time, so zero lies in the past and the timer fires on the
            // poll's next turn.
            struct timeval now {};
            api->timeout_new(api, &now, &BonjourPublisher::onReconnect, p);
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void BonjourPublisher::onReconnect(AvahiTimeout* timeout, void* self) {
    auto* p = static_cast<BonjourPublisher*>(self);
    const AvahiPoll* api = avahi_threaded_poll_get(p->_poll);
    api->timeout_free(timeout);
    if (p->_client && avahi_client_get_state(p->_client) != AVAHI_CLIENT_FAILURE) return;
    if (p->_client) avahi_client_free(p->_client);  // frees its group too
    p->_client = nullptr;
    // The group was freed with its client; a pointer kept here would be used by the next reset.
    // _wanted, _service and _name survive, so onClient announces the service again once the daemon
    // runs.
    p->_group = nullptr;
    p->ensureClient();
}

void BonjourPublisher::onGroup(AvahiEntryGroup* group, int state, void* self) {
    auto* p = static_cast<BonjourPublisher*>(self);
    if (group != p->_group) return;
    if (AvahiEntryGroupState(state) == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another host holds the name: pick the next one and publish again.
        p->renameLocked();
        avahi_entry_group_reset(group);
        // If this fails, _wanted stays true and the group is empty, so the next RUNNING state
        // tries again.
        if (p->_wanted && p->addLocked() != AVAHI_OK) avahi_entry_group_reset(group);
    }
}

}  // namespace orlun
