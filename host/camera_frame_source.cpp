/*
 * Captures from the default camera and passes each frame to deliver() from the sink's thread.
 * open() drops any earlier capture, asks the portal when sandboxed, looks for a usable device and
 * then builds the camera, sink and session; refusals and failures come back in the Opened result.
 * The three capture objects live from a successful open() until close(), which the destructor also
 * calls.
 */
#include "camera_frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace orlun {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the portal's answer to one request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    // The bus calls this slot by name, so its signature must match the SLOT() text in
    // portalAllows(). The signal it emits is what the coroutine waits on; the result map is
    // dropped because only the code decides.
    void response(uint code, const QVariantMap&) { Q_EMIT answered(code); }
Q_SIGNALS:
    void answered(uint code);
};

// Flatpak puts this file at the root of its sandboxes, so its presence is the whole test.
bool insideSandbox() { return QFile::exists(QStringLiteral("/.flatpak-info")); }

// Takes the first 640 x 480 format in the device's order, without comparing frame rates or pixel
// formats. With no match the result is a null format, and open() then leaves the camera's own
// choice in place.
QCameraFormat preferredFormat(const QCameraDevice& device) {
    const QList<QCameraFormat> formats = device.videoFormats();
    for (const QCameraFormat& f : formats) {
        if (f.resolution() == QSize(640, 480)) return f;
    }
    return {};
}
}  // namespace

CameraFrameSource::CameraFrameSource(QObject* parent) : QrFrameSource(parent) {}

CameraFrameSource::~CameraFrameSource() { close(); }

bool CameraFrameSource::accessDenied(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps this probe from waiting on the device, and O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // Other errors are not refusals: a missing node (ENOENT) or a busy one (EBUSY) answers false.
    return errno == EACCES || errno == EPERM;
}

// Asks in two steps: the method call returns the path of a request object, and the user's answer
// arrives later as a Response signal from that path. A missing bus or an error reply counts as
// allowed; a nonzero code, or no answer within five minutes, counts as refused.
QCoro::Task<bool> CameraFrameSource::portalAllows() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.portal.Camera"),
        QStringLiteral("AccessCamera"));
    call << QVariantMap{};
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    // No camera portal: nothing refuses access.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return true;
    const QString request = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (request.isEmpty()) co_return true;
    PortalResponse receiver;
    bus.connect(kPortalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &receiver, SLOT(response(uint, QVariantMap)));
    // The user answers the portal's dialog; 0 means granted.
    const std::optional<uint> code =
        co_await qCoro(&receiver, &PortalResponse::answered, std::chrono::minutes(5));
    co_return code && *code == 0;
}

QCoro::Task<QrFrameSource::Opened> CameraFrameSource::open() {
    close();
    Opened opened;
    if (insideSandbox()) {
        // The portal's dialog can stay open for minutes and this object may be deleted meanwhile,
        // so the pointer is tested before a member is touched again.
        QPointer<CameraFrameSource> self(this);
        QCoro::Task<bool> asking = portalAllows();
        const bool allowed = co_await std::move(asking);
        if (!self) co_return opened;
        if (!allowed) {
            opened.error = QStringLiteral("denied");
            co_return opened;
        }
    }

    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        // A device node the user may not open does not show up as a camera at all.
        const QStringList nodes = QDir(QStringLiteral("/dev"))
                                      .entryList({QStringLiteral("video*")}, QDir::System);
        for (const QString& node : nodes) {
            if (accessDenied(QStringLiteral("/dev/") + node)) {
                opened.error = QStringLiteral("denied");
                co_return opened;
            }
        }
        opened.status = Opened::Status::noCamera;
        co_return opened;
    }
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) device = devices.first();
    const QString id = QString::fromUtf8(device.id());
    // A camera that is listed may still be closed to this user. Only ids that are device paths are
    // probed, since accessDenied() opens its argument as a file.
    if (id.startsWith(QStringLiteral("/dev/")) && accessDenied(id)) {
        opened.error = QStringLiteral("denied");
        co_return opened;
    }

    _camera = std::make_unique<QCamera>(device);
    const QCameraFormat format = preferredFormat(device);
    if (!format.isNull()) _camera->setCameraFormat(format);
    _sink = std::make_unique<QVideoSink>();
    _session = std::make_unique<QMediaCaptureSession>();
    _session->setCamera(_camera.get());
    _session->setVideoSink(_sink.get());
    // The sink reports frames on the capture thread; they go on from there.
    connect(_sink.get(), &QVideoSink::videoFrameChanged, _sink.get(),
            [this](const QVideoFrame& frame) { deliver(frame); }, Qt::DirectConnection);
    // Started after the sink is connected, so the first frame already has a receiver.
    _camera->start();
    if (_camera->error() != QCamera::NoError) {
        // The text is read before close(), which destroys the camera that supplies it.
        opened.error = QStringLiteral("input: ") + _camera->errorString();
        close();
        co_return opened;
    }
    const QSize size = _camera->cameraFormat().resolution();
    opened.status = Opened::Status::scanning;
    // An invalid QSize is -1 x -1, so an unknown format is reported as 0 x 0.
    opened.width = qMax(0, size.width());
    opened.height = qMax(0, size.height());
    co_return opened;
}

// Does nothing when nothing is open, so it can be called repeatedly. The sink is disconnected
// first so that later frames no longer reach deliver(), and the session goes before the camera and
// sink it points to.
void CameraFrameSource::close() {
    if (_sink) QObject::disconnect(_sink.get(), nullptr, nullptr, nullptr);
    if (_camera) _camera->stop();
    _session.reset();
    _camera.reset();
    _sink.reset();
}

}  // namespace orlun

#include "camera_frame_source.moc"
