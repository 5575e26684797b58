#pragma once
// Publishes this computer's sync service on the local network through Avahi: one client
// on an AvahiThreadedPoll and one entry group, reset before each new service. At most one
// service is published at a time.
//
// A name clash, at publishing or later, renames the service with
// avahi_alternative_service_name and publishes again. When the daemon goes away and comes
// back, the service is published again.
// Thread: main thread for the public calls; Avahi's callbacks run on the poll's thread,
// under the poll's lock, as every access to the fields below does.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiTimeout;

namespace orlun {

class BonjourPublisher {
public:
    struct Service {
        QString type;   // "_orlun._tcp." (a trailing dot is allowed)
        QString name;
        quint16 port = 0;
        QList<QPair<QString, QByteArray>> txt;
    };

    BonjourPublisher();
    ~BonjourPublisher();
    BonjourPublisher(const BonjourPublisher&) = delete;
    BonjourPublisher& operator=(const BonjourPublisher&) = delete;

    // Replaces the published service. False when Avahi refuses it at once (no daemon,
    // invalid type or name); nothing is published then.
    bool publish(const Service& service);
    // Withdraws the service, if any.
    void stop();

    // The name the service is published under now (after any renaming); empty when none.
    QString publishedName() const;

private:
    static void onClient(AvahiClient* client, int state, void* self);
    static void onGroup(AvahiEntryGroup* group, int state, void* self);
    static void onReconnect(AvahiTimeout* timeout, void* self);
    bool ensureClient();
    int addLocked();  // Avahi error code, 0 on success
    void renameLocked();

    AvahiThreadedPoll* _poll = nullptr;
    AvahiClient* _client = nullptr;
    AvahiEntryGroup* _group = nullptr;
    bool _wanted = false;
    Service _service;
    QByteArray _name;  // UTF-8, the name in use after renames
};

}  // namespace orlun
