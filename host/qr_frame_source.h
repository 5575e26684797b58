#pragma once
// Where the QR camera's frames come from: the real camera (CameraFrameSource) or, in tests,
// frames fed by hand. A source opens a camera, then hands every frame to the handler until
// it is closed.
// Thread: open and close on the main thread; the handler runs on the source's frame thread.

#include <QObject>
#include <QString>
#include <QVideoFrame>
#include <functional>

#include <qcoro/qcorotask.h>

namespace orlun {

class QrFrameSource : public QObject {
    Q_OBJECT
public:
    struct Opened {
        enum class Status { scanning, noCamera, failed };
        Status status = Status::failed;
        QString error;        // with failed: "denied", "output" or "input: " + the reason
        int width = 0;        // the frame size the camera delivers, 0 when not known
        int height = 0;
    };
    using FrameHandler = std::function<void(const QVideoFrame&)>;

    using QObject::QObject;
    ~QrFrameSource() override = default;

    // Set once, before the first open.
    void setFrameHandler(FrameHandler handler) { _handler = std::move(handler); }

    // Opens the camera and starts delivering frames; a running camera is closed first.
    virtual QCoro::Task<Opened> open() = 0;
    // Stops delivering frames; nothing happens when nothing runs.
    virtual void close() = 0;

protected:
    void deliver(const QVideoFrame& frame) const {
        if (_handler) _handler(frame);
    }

private:
    FrameHandler _handler;
};

}  // namespace orlun
