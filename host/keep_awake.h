#pragma once
// Keeps the display from sleeping for idleness while asked: an inhibition of the desktop's
// screen saver (org.freedesktop.ScreenSaver Inhibit), or of the XDG desktop portal
// (org.freedesktop.portal.Inhibit, idle flag) when no screen saver service answers.
//
// Keeping awake counts as on only once an inhibition was granted; when both services
// refuse, it stays off and the next request tries again. Requests run one after another
// in call order. Thread: main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/async.h"

namespace orlun {

class KeepAwake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* reason = "Orlun Player is playing";

    explicit KeepAwake(const QDBusConnection& bus, QObject* parent = nullptr);
    ~KeepAwake() override;

    // Turns keeping awake on or off; nothing when it already is so.
    QCoro::Task<> set(bool on);

    bool awake() const { return _awake; }

private:
    QCoro::Task<> apply(bool on);
    QCoro::Task<bool> inhibitScreenSaver();
    QCoro::Task<bool> inhibitPortal();
    void release();

    enum class Held { none, screenSaver, portal };
    QDBusConnection _bus;
    SerialLane _lane;
    bool _awake = false;
    Held _held = Held::none;
    uint _cookie = 0;
    QString _request;
};

}  // namespace orlun
