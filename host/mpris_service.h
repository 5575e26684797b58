#pragma once
// The now-playing information and the remote media commands of the desktop: an MPRIS 2
// player on the session bus ("org.mpris.MediaPlayer2.orlunplayer"). Property changes are
// announced with org.freedesktop.DBus.Properties.PropertiesChanged, sent here by hand.
// Without a session bus the service stays unregistered and updates only change its state.
// Thread: main thread.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace orlun {

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* busName = "org.mpris.MediaPlayer2.orlunplayer";

    explicit MprisService(QObject* parent = nullptr);
    ~MprisService() override;

    // Exports the player on the bus and takes its name (with an ".instance<pid>" suffix
    // when another process holds the plain one). False when the bus refuses.
    bool registerOn(const QDBusConnection& bus);
    QString registeredName() const { return _name; }

    // Changes are announced together by announce().
    // Replaces the track: title, artist and album (empty texts allowed), and the artwork
    // file, published only when it exists and reads as an image.
    void setTrack(const QString& title, const QString& artist, const QString& album,
                  const QString& artPath);
    // Clears the track and stops.
    void clear();
    // The playing position (ms) now and the track's length (ms; 0 when unknown). While the
    // status is "Playing" the position moves on with the time since.
    void setTiming(qint64 positionMs, qint64 lengthMs);
    // Announces a seek: the signal Seeked with the present position.
    void seeked();
    // "Playing", "Paused" or "Stopped".
    void setStatus(const QString& status);
    // Sends one PropertiesChanged with everything changed since the last one.
    void announce();

    const QString& status() const { return _status; }
    const QVariantMap& metadata() const { return _metadata; }
    // The position in microseconds, within the track's length when that is known.
    qint64 positionUs() const;
    qint64 lengthUs() const { return _lengthUs; }
    // The object path of the present track ("…/NoTrack" without one).
    QString trackId() const;

    // A remote command from a client: "play", "pause", "toggle", "next", "previous".
    void command(const QString& name) { Q_EMIT commandReceived(name); }
    // A client asks to move to `positionUs` (checked against the track's length).
    void requestSeek(qint64 positionUs);
    // The player's volume (0..1; 1.0 until told), announced as "Volume".
    void setVolume(double volume);
    double volume() const noexcept { return _volume; }
    // A client asks for a volume (clamped to 0..1; a value that is no number is ignored).
    void requestVolume(double volume);
    // A client asks to show the window.
    void raise() { Q_EMIT raiseRequested(); }

Q_SIGNALS:
    void commandReceived(const QString& name);
    // Where the client asked to go, in milliseconds.
    void seekRequested(qint64 positionMs);
    void volumeRequested(double volume);
    void raiseRequested();

private:
    static QVariantMap emptyMetadata();

    QDBusConnection _bus;
    QString _name;
    QString _status = QStringLiteral("Stopped");
    QVariantMap _metadata;
    QVariantMap _changed;
    quint64 _trackNumber = 0;
    qint64 _baseUs = 0;     // the position when it was last set
    qint64 _lengthUs = 0;   // 0: unknown
    double _volume = 1.0;
    QElapsedTimer _since;   // time since _baseUs was set
    class MprisPlayerAdaptor* _player = nullptr;
};

}  // namespace orlun
