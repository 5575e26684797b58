/*
 * Shows the playing track to desktop clients over D-Bus and turns their calls into Qt signals.
 * Setters update the state and collect changed properties in _changed, and a caller ends its batch
 * of setters with announce(), which sends them as one message. Requests run the other way: an
 * adaptor hands them to the service, which emits a signal and leaves its own position and status
 * alone until its owner calls the setters. A non-empty _name marks the service as registered;
 * without it nothing is sent.
 */
#include "mpris_service.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

#include "mpris_adaptors.h"

namespace orlun {

namespace {
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Decodes the whole picture rather than going by the file's extension, so a damaged image gives
// false, as do an empty path, a folder and an unreadable file.
bool readsAsImage(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    QImageReader reader(path);
    return !reader.read().isNull();
}
}  // namespace

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), _service(service) {}
void MprisRootAdaptor::Raise() { _service->raise(); }
QString MprisRootAdaptor::identity() const { return QStringLiteral("Orlun Player"); }
QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("orlun-player"); }

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), _service(service) {}
QString MprisPlayerAdaptor::playbackStatus() const { return _service->status(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return _service->metadata(); }
void MprisPlayerAdaptor::Next() { _service->command(QStringLiteral("next")); }
void MprisPlayerAdaptor::Previous() { _service->command(QStringLiteral("previous")); }
void MprisPlayerAdaptor::Pause() { _service->command(QStringLiteral("pause")); }
void MprisPlayerAdaptor::PlayPause() { _service->command(QStringLiteral("toggle")); }
void MprisPlayerAdaptor::Play() { _service->command(QStringLiteral("play")); }
qlonglong MprisPlayerAdaptor::position() const { return _service->positionUs(); }
double MprisPlayerAdaptor::volume() const { return _service->volume(); }
void MprisPlayerAdaptor::setVolume(double value) { _service->requestVolume(value); }

// The target is the present position plus the offset. At 200 s of a 220 s track, +30 s gives 230 s
// and becomes "next", while +20 s lands exactly on the end and is still a seek. With an unknown
// length (0) there is no upper limit.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (_service->trackId().endsWith(QStringLiteral("/NoTrack"))) return;
    const qint64 length = _service->lengthUs();
    qint64 target = _service->positionUs() + offset;
    if (target < 0) target = 0;
    if (length > 0 && target > length) {
        _service->command(QStringLiteral("next"));
        return;
    }
    _service->requestSeek(target);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    // Each setTrack() call makes a new id, so a request meant for an earlier track no longer
    // matches and is dropped.
    if (trackId.path() != _service->trackId()) return;
    if (position < 0 || (_service->lengthUs() > 0 && position > _service->lengthUs())) return;
    _service->requestSeek(position);
}

MprisService::MprisService(QObject* parent)
    : QObject(parent), _bus(QStringLiteral("orlun-none")), _metadata(emptyMetadata()) {
    // ExportAdaptors looks for adaptors among the object's children, so both must exist before
    // registerOn(); as children they are also deleted with the service.
    new MprisRootAdaptor(this);
    _player = new MprisPlayerAdaptor(this);
    _since.start();
}

MprisService::~MprisService() {
    if (_name.isEmpty()) return;
    _bus.unregisterObject(QString::fromLatin1(objectPath));
    _bus.unregisterService(_name);
}

bool MprisService::registerOn(const QDBusConnection& bus) {
    if (!bus.isConnected() || !_name.isEmpty()) return false;
    _bus = bus;
    // The object is exported before the name is taken, so a client that reacts to the name finds
    // the player already there.
    if (!_bus.registerObject(QString::fromLatin1(objectPath), this,
                             QDBusConnection::ExportAdaptors)) {
        return false;
    }
    const QString plain = QString::fromLatin1(busName);
    for (const QString& name :
         {plain, plain + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // DontQueueService makes a name held elsewhere fail at once; the loop then tries the
        // second one, ending in ".instance4242" for process 4242.
        auto reply = _bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                       QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            _name = name;
            return true;
        }
    }
    _bus.unregisterObject(QString::fromLatin1(objectPath));
    return false;
}

QVariantMap MprisService::emptyMetadata() {
    return {{QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
}

void MprisService::setTrack(const QString& title, const QString& artist, const QString& album,
                            const QString& artPath) {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(
                 QStringLiteral("/org/orlun/player/track/%1").arg(++_trackNumber))));
    m.insert(QStringLiteral("xesam:title"), title);
    m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    m.insert(QStringLiteral("xesam:album"), album);
    // The length known so far is carried over: setTiming() returns early when the length has not
    // changed, and would then leave it out of the new map.
    if (_lengthUs > 0) m.insert(QStringLiteral("mpris:length"), qlonglong(_lengthUs));
    if (readsAsImage(artPath)) {
        m.insert(QStringLiteral("mpris:artUrl"),
                 QUrl::fromLocalFile(QFileInfo(artPath).absoluteFilePath()).toString(QUrl::FullyEncoded));
    }
    _metadata = m;
    _changed.insert(QStringLiteral("Metadata"), _metadata);
}

QString MprisService::trackId() const {
    return _metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

qint64 MprisService::positionUs() const {
    qint64 us = _baseUs;
    // Only "Playing" counts the timer: a base of 5,000,000 with 1.5 s elapsed gives 6,500,000. The
    // cap below keeps the result from running past a known end when no update arrives.
    if (_status == QLatin1String("Playing")) us += _since.nsecsElapsed() / 1000;
    if (_lengthUs > 0) us = std::min(us, _lengthUs);
    return std::max<qint64>(us, 0);
}

void MprisService::setTiming(qint64 positionMs, qint64 lengthMs) {
    _baseUs = std::max<qint64>(positionMs, 0) * 1000;
    _since.restart();
    const qint64 length = std::max<qint64>(lengthMs, 0) * 1000;
    if (length == _lengthUs) return;
    _lengthUs = length;
    if (trackId().endsWith(QStringLiteral("/NoTrack"))) return;
    if (_lengthUs > 0) {
        _metadata.insert(QStringLiteral("mpris:length"), qlonglong(_lengthUs));
    } else {
        _metadata.remove(QStringLiteral("mpris:length"));
    }
    _changed.insert(QStringLiteral("Metadata"), _metadata);
}

void MprisService::seeked() {
    if (_name.isEmpty()) return;
    Q_EMIT _player->Seeked(qlonglong(positionUs()));
}

void MprisService::requestSeek(qint64 positionUs) { Q_EMIT seekRequested(positionUs / 1000); }

void MprisService::setVolume(double volume) {
    // NaN would pass through clamp() and compare unequal to the stored volume, so it has to be
    // stopped before both.
    if (!std::isfinite(volume)) return;
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == _volume) return;
    _volume = volume;
    _changed.insert(QStringLiteral("Volume"), _volume);
}

void MprisService::requestVolume(double volume) {
    // Below 0 counts as 0 (the MPRIS rule); above 1 as full; a value that is no number is
    // ignored.
    if (!std::isfinite(volume)) return;
    Q_EMIT volumeRequested(std::clamp(volume, 0.0, 1.0));
}

void MprisService::clear() {
    _baseUs = 0;
    _lengthUs = 0;
    if (_metadata != emptyMetadata()) {
        _metadata = emptyMetadata();
        _changed.insert(QStringLiteral("Metadata"), _metadata);
    }
    setStatus(QStringLiteral("Stopped"));
}

void MprisService::setStatus(const QString& status) {
    if (status == _status) return;
    // The position so far stays the base; it moves on only while playing.
    _baseUs = positionUs();
    _since.restart();
    // Assigned only after positionUs() has run, since that reads the old status: pausing 3 s after
    // a base of 10 s must store 13 s, and with "Paused" already set it would store 10 s.
    _status = status;
    _changed.insert(QStringLiteral("PlaybackStatus"), _status);
}

void MprisService::announce() {
    // Emptied even when unregistered, so old changes do not pile up. A property set several times
    // since the last call is sent once, with its latest value, because the map is keyed by name.
    const QVariantMap changed = std::exchange(_changed, {});
    if (_name.isEmpty() || changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    _bus.send(signal);
}

}  // namespace orlun
