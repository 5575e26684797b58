#pragma once
// The computer's camera as a QR frame source: Qt Multimedia's QCamera into a QVideoSink,
// 640 x 480 where the camera offers it. "denied" comes only from the desktop's camera
// portal (inside a sandbox) or from a video device the user may not open (EACCES);
// "noCamera" when the computer has none.
// Thread: main thread; frames are handed on from the sink's thread.

#include <QString>
#include <memory>

#include "qr_frame_source.h"

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace orlun {

class CameraFrameSource : public QrFrameSource {
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject* parent = nullptr);
    ~CameraFrameSource() override;

    QCoro::Task<Opened> open() override;
    void close() override;

    // Whether the video device node at `path` exists but may not be opened (EACCES).
    static bool accessDenied(const QString& path);

private:
    QCoro::Task<bool> portalAllows();
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QVideoSink> _sink;
};

}  // namespace orlun
