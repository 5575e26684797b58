/*
 * Feeds camera frames to two users: a texture the App draws and a QR detection pass whose result
 * goes out on the channel. The channel handler opens and closes the source on the main thread,
 * while frames and detection work on a state block held by shared_ptr, so late callbacks find it
 * gone instead of reaching a destroyed camera. A frame is stored as the newest picture, announced
 * to the registry and, when due, handed to a one-thread pool. The mutex covers short field access
 * and is released before decoding, image conversion and calls to registry or hub.
 */
#include "orlun_qr_camera.h"

#include <QImage>
#include <QMutexLocker>
#include <QPointer>
#include <QVariantMap>

#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/contracts/qr_channel.h"
#include "core/errors.h"
#include "core/texture_registry.h"
#include "qr_detector.h"
#include "qr_frame_source.h"

namespace orlun {

namespace {
const QString kChannel = qr_channel::name;
}

// Everything the frame thread and the detection worker touch. `mutex` guards the fields
// below it; `alive` goes false when the camera is destroyed.
struct OrlunQrCamera::Shared {
    ChannelHub* hub = nullptr;
    TextureRegistry* textures = nullptr;
    Clock* clock = nullptr;
    QThreadPool detection;  // one thread: passes run one at a time
    // 1 from the moment a frame claims a pass until that pass has sent its result.
    QAtomicInt detecting = 0;

    QMutex mutex;
    bool alive = true;
    qint64 textureId = -1;
    QVideoFrame latest;
    bool frozen = false;
    std::optional<qint64> lastRead;  // monotonic ms of the last pass; none: never
    std::optional<QString> lastSent;
};

OrlunQrCamera::OrlunQrCamera(ChannelHub& hub, TextureRegistry& textures,
                             std::unique_ptr<QrFrameSource> source, Clock& clock,
                             QObject* parent)
    : QObject(parent), _textures(textures), _source(std::move(source)),
      _shared(std::make_shared<Shared>()) {
    _shared->hub = &hub;
    _shared->textures = &textures;
    _shared->clock = &clock;
    _shared->detection.setMaxThreadCount(1);
    // The source keeps this handler, so it holds a weak reference; lock() gives a strong one for
    // the length of one frame.
    std::weak_ptr<Shared> weak = _shared;
    _source->setFrameHandler([weak](const QVideoFrame& frame) {
        if (auto shared = weak.lock()) onFrame(shared, frame);
    });
    hub.setHostHandler(kChannel, this, [this](QString method, QVariant argument) {
        return handle(std::move(method), std::move(argument));
    });
}

// The source stops first, then `alive` goes false so that a pass still decoding sends nothing. The
// wait comes outside the mutex because the worker needs that mutex to finish.
OrlunQrCamera::~OrlunQrCamera() {
    _source->close();
    {
        QMutexLocker locker(&_shared->mutex);
        _shared->alive = false;
        _shared->latest = QVideoFrame();
    }
    _shared->detection.waitForDone();
    const qint64 id = textureId();
    if (id >= 0) _textures.unregisterTexture(id);
}

// Returns -1 while no texture is registered.
qint64 OrlunQrCamera::textureId() const {
    QMutexLocker locker(&_shared->mutex);
    return _shared->textureId;
}

void OrlunQrCamera::waitForDetection() { _shared->detection.waitForDone(); }

QCoro::Task<QVariant> OrlunQrCamera::handle(QString method, QVariant) {
    if (method == qr_channel::method::start) {
        QCoro::Task<QVariant> started = start();
        co_return co_await std::move(started);
    }
    if (method == qr_channel::method::pause) {
        QMutexLocker locker(&_shared->mutex);
        _shared->frozen = true;
        co_return QVariant();
    }
    if (method == qr_channel::method::resume) {
        QMutexLocker locker(&_shared->mutex);
        _shared->frozen = false;
        // Forgetting both makes the next frame due whatever the spacing and lets a code reported
        // before the pause be sent again.
        _shared->lastSent.reset();
        _shared->lastRead.reset();
        co_return QVariant();
    }
    if (method == qr_channel::method::close) {
        close();
        co_return QVariant();
    }
    throw NotImplementedError(kChannel, method);
}

QCoro::Task<QVariant> OrlunQrCamera::start() {
    close();
    // Fresh state before the first frame can arrive, so a code seen at once is sent once.
    {
        QMutexLocker locker(&_shared->mutex);
        _shared->frozen = false;
        _shared->lastSent.reset();
        _shared->latest = QVideoFrame();
        _shared->lastRead.reset();
    }
    // The camera can be destroyed while the open is awaited; after that no member may be touched.
    QPointer<OrlunQrCamera> self(this);
    QCoro::Task<QrFrameSource::Opened> opening = _source->open();
    const QrFrameSource::Opened opened = co_await std::move(opening);
    if (!self) co_return QVariant();

    QVariantMap answer;
    switch (opened.status) {
    case QrFrameSource::Opened::Status::noCamera:
        answer.insert(qr_channel::key::status, qr_channel::status::noCamera);
        co_return answer;
    case QrFrameSource::Opened::Status::failed:
        answer.insert(qr_channel::key::status, qr_channel::status::failed);
        answer.insert(qr_channel::key::error, opened.error);
        co_return answer;
    case QrFrameSource::Opened::Status::scanning:
        break;
    }

    std::weak_ptr<Shared> weak = _shared;
    // Gives the newest picture, or a null QVariant before the first frame. The frame handle is
    // copied under the mutex and converted after it, so a slow toImage() does not hold up onFrame.
    const qint64 id = _textures.registerTexture([weak]() -> QVariant {
        auto shared = weak.lock();
        if (!shared) return {};
        QVideoFrame frame;
        {
            QMutexLocker locker(&shared->mutex);
            frame = shared->latest;
        }
        if (!frame.isValid()) return {};
        return QVariant(frame.toImage());
    });
    {
        QMutexLocker locker(&_shared->mutex);
        _shared->textureId = id;
    }
    answer.insert(qr_channel::key::status, qr_channel::status::scanning);
    answer.insert(qr_channel::key::textureId, id);
    answer.insert(qr_channel::key::width, opened.width);
    answer.insert(qr_channel::key::height, opened.height);
    co_return answer;
}

void OrlunQrCamera::close() {
    _source->close();
    qint64 id = -1;
    {
        QMutexLocker locker(&_shared->mutex);
        // Taking the id and leaving -1 under one lock means a second close finds nothing to
        // unregister.
        id = _shared->textureId;
        _shared->textureId = -1;
        _shared->latest = QVideoFrame();
        _shared->frozen = false;
        _shared->lastSent.reset();
    }
    if (id >= 0) _textures.unregisterTexture(id);
}

void OrlunQrCamera::onFrame(const std::shared_ptr<Shared>& shared, const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    qint64 textureId = -1;
    bool due = false;
    {
        QMutexLocker locker(&shared->mutex);
        if (!shared->alive || shared->frozen) return;  // the picture stays on the last frame
        shared->latest = frame;
        textureId = shared->textureId;
        const qint64 now = shared->clock->elapsedMs();
        // With frames at 0, 33, 66, 99 and 132 ms, passes are due at 0 and 132, because 99 is
        // below the spacing of 120.
        due = !shared->lastRead || now - *shared->lastRead >= kDetectionSpacingMs;
        // A pass already running takes this turn: the frame is dropped, as a busy camera
        // queue drops late frames.
        if (due && !shared->detecting.testAndSetOrdered(0, 1)) due = false;
        // Set only when a pass is really claimed, so a turn lost to a running pass is tried again
        // on the next frame.
        if (due) shared->lastRead = now;
    }
    if (textureId >= 0) shared->textures->markFrameAvailable(textureId);
    if (!due) return;

    // The pool is part of Shared, so a strong reference here would let a queued task keep alive
    // the block that owns it.
    std::weak_ptr<Shared> weak = shared;
    shared->detection.start([weak, frame] {
        auto shared = weak.lock();
        if (!shared) return;
        const QStringList codes = QrDetector::detect(frame);
        std::optional<QString> send;
        {
            QMutexLocker locker(&shared->mutex);
            // Pause or destruction can come while decoding runs without the mutex, so the state is
            // checked again. Only the latest payload is remembered: seeing A, A, B sends A and B
            // once each.
            if (!codes.isEmpty() && shared->alive && !shared->frozen &&
                shared->lastSent != codes.first()) {
                shared->lastSent = codes.first();
                send = codes.first();
            }
        }
        if (send) shared->hub->sendToApp(kChannel, qr_channel::app::onQr, *send);
        shared->detecting.storeRelease(0);
    });
}

}  // namespace orlun
