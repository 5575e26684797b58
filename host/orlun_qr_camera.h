#pragma once
// The QR camera behind the channel "orlun/qr": runs a camera, hands its newest frame to the
// App as a texture, looks for QR codes in the frames at most every 120 ms and sends the
// payload of a code it sees as "onQr". One code is sent once until "resume", "close" or
// "start" forgets it; "pause" freezes the picture and stops detection.
//
// Detection is spaced on the monotonic clock, so a step of the wall clock never stops it.
// Thread: the channel handler on the main thread; frames arrive on the source's thread and
// detection runs on a worker of its own; "onQr" reaches the App queued on the main thread.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <QVideoFrame>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

class ChannelHub;
class Clock;
class QrFrameSource;
class TextureRegistry;

class OrlunQrCamera : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDetectionSpacingMs = 120;

    // `hub` and `textures` outlive this object. `source` supplies the frames (the real
    // camera in the program); `clock` spaces the detection passes (its monotonic time).
    OrlunQrCamera(ChannelHub& hub, TextureRegistry& textures,
                  std::unique_ptr<QrFrameSource> source, Clock& clock, QObject* parent = nullptr);
    ~OrlunQrCamera() override;

    // Handler of "orlun/qr" (installed on the hub at creation).
    QCoro::Task<QVariant> handle(QString method, QVariant argument);

    qint64 textureId() const;
    // Waits until a running detection pass has ended (tests, shutdown).
    void waitForDetection();

private:
    struct Shared;
    QCoro::Task<QVariant> start();
    void close();
    static void onFrame(const std::shared_ptr<Shared>& shared, const QVideoFrame& frame);

    TextureRegistry& _textures;
    std::unique_ptr<QrFrameSource> _source;
    std::shared_ptr<Shared> _shared;
};

}  // namespace orlun
