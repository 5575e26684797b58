#pragma once
// The camera QR scanner as the pairing dialog sees it: a change notifier with a status, the
// accepted code, the last refused code, a failure text, a live picture and its aspect.
// The desktop's scanner drives the host's camera (CameraQrScanner); tests use a fake.
// Thread: main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"

class QWidget;

namespace orlun {

// starting: the camera is being opened; scanning: codes are looked for; found: an accepted
// code was seen and detection is paused; noCamera: there is no camera; failed: the camera
// cannot be used (see error()).
enum class QrScanStatus { starting, scanning, found, noCamera, failed };

class QrScanner : public Observable {
    Q_OBJECT
public:
    using Observable::Observable;
    ~QrScanner() override = default;

    virtual QrScanStatus status() const = 0;
    // The accepted text while found.
    virtual const std::optional<QString>& foundCode() const = 0;
    // The last text seen and refused.
    virtual const std::optional<QString>& lastRefused() const = 0;
    // The failure text while failed ("denied": camera access was refused).
    virtual const std::optional<QString>& error() const = 0;
    bool denied() const { return error() == QStringLiteral("denied"); }
    // Width / height of the camera picture (4:3 until the camera tells).
    virtual double aspect() const = 0;

    // Each never throws.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> close() = 0;
    // close(), then no more notifications.
    virtual QCoro::Task<> dispose() = 0;
    // A view of the live picture, or null while there is none. The caller owns it.
    virtual QWidget* preview(QWidget* parent = nullptr) const = 0;
};

}  // namespace orlun
