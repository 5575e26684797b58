/*
 * Decides at start whether this process runs or hands over to the one already holding the data
 * folder. The folder lock makes the decision; the session bus only carries the request to show the
 * window. claim() either locks and starts listening, or looks up the holder's bus name and calls
 * Activate there. release() undoes both and also runs from the destructor.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace orlun {

namespace {
const QString kInterface = QStringLiteral("org.orlun.Player");
}

SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent), _dataFolder(std::move(dataFolder)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
    if (_registered) {
        _registered = false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName(_dataFolder));
        bus.unregisterObject(objectPath());
    }
    // The lock goes last, so a new start that gets it finds the bus name already given up.
    _lock.release();
}

QString SingleInstance::serviceName(const QString& dataFolder) {
    const QByteArray key = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    // Uses 16 of the 64 hash digits. The "i" is needed because a part of a bus name may not begin
    // with a digit.
    return kInterface + QStringLiteral(".i") + QString::fromLatin1(hash.left(16));
}

SingleInstance::Outcome SingleInstance::claim(int waitMs) {
    _message.clear();
    switch (_lock.acquire(_dataFolder)) {
    case DataFolderLock::Outcome::locked:
        listen();
        return Outcome::first;
    case DataFolderLock::Outcome::failed:
        _message = QStringLiteral("Orlun Player cannot use its data folder %1: %2")
                       .arg(QDir::toNativeSeparators(_dataFolder), _lock.error());
        return Outcome::refused;
    case DataFolderLock::Outcome::heldElsewhere:
        break;
    }
    if (askRunningInstance(waitMs)) return Outcome::handedOver;
    _message = QStringLiteral(
                   "Orlun Player is already running with the data folder %1, and it could not "
                   "be asked to show its window. Quit it before starting Orlun Player again.")
                   .arg(QDir::toNativeSeparators(_dataFolder));
    return Outcome::refused;
}

bool SingleInstance::askRunningInstance(int waitMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = serviceName(_dataFolder);
    // The holder registers its name right after taking the lock: give it a moment.
    QDeadlineTimer deadline(waitMs);
    // The lookup comes before the deadline test, so even a waitMs of 0 asks once.
    while (!bus.interface()->isServiceRegistered(service).value()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath(), kInterface,
                                                       QStringLiteral("Activate"));
    // Waits at least one second for the answer, even when waitMs is smaller; an error reply or a
    // timeout counts as not reached.
    const QDBusMessage reply = bus.call(call, QDBus::Block, qMax(1000, waitMs));
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;  // no session bus: nobody can ask, the lock still holds
    // The object comes before the name, because a second start calls as soon as it sees the name.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots)) return;
    if (!bus.registerService(serviceName(_dataFolder))) {
        bus.unregisterObject(objectPath());
        return;
    }
    _registered = true;
}

void SingleInstance::Activate() { Q_EMIT activateRequested(); }

}  // namespace orlun
