/*
 * Runs one scan as a small state machine fed by the host's answers and calls on the channel.
 * start() moves it from starting to scanning, noCamera or failed; an accepted code moves it to
 * found and pauses the camera, and resume() goes back to scanning. close() is final: once _closed
 * is set, late answers and codes change nothing. The coroutines hold guarded pointers, since the
 * scanner may be destroyed while they wait.
 */
#include "desktop/camera_qr_scanner.h"

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/contracts/qr_channel.h"
#include "core/errors.h"
#include "core/texture_registry.h"
#include "widgets/texture_view.h"

namespace orlun {

namespace {
const QString channel = qr_channel::name;

// Takes integer variants only, so a double or a numeric string counts as absent instead of being
// converted.
std::optional<qint64> integerOf(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        default:
            return std::nullopt;
    }
}
}  // namespace

CameraQrScanner::CameraQrScanner(ChannelHub* hub, TextureRegistry* textures, CodeHook onCode,
                           QObject* parent)
    : QrScanner(parent), _hub(hub), _textures(textures), _onCode(std::move(onCode)) {
    if (_hub) {
        _hub->setAppHandler(channel, this, [this](QString method, QVariant argument) {
            return onCall(std::move(method), std::move(argument));
        });
    }
}

CameraQrScanner::~CameraQrScanner() {
    // After close() the channel may already carry another scanner's handler, which a second
    // removal by name would take away.
    if (_hub && !_closed) _hub->removeAppHandler(channel);
}

// Best effort: errors from the host are swallowed. After the wait it touches no member, so it may
// outlive the scanner, as the detached pause can.
QCoro::Task<> CameraQrScanner::send(QString method) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return;
    try {
        auto call = hub->callHost(channel, method);
        co_await std::move(call);
    } catch (...) {
    }
}

void CameraQrScanner::fail(const QString& text) {
    if (_closed) return;
    _error = text;
    _status = QrScanStatus::failed;
    notifyChanged();
}

QCoro::Task<> CameraQrScanner::start() {
    QPointer<CameraQrScanner> self(this);
    QPointer<ChannelHub> hub = _hub;
    QVariantMap answer;
    try {
        if (!hub) throw PlatformError(QStringLiteral("unavailable"), QStringLiteral("no host"));
        auto call = hub->callHost(channel, qr_channel::method::start);
        answer = (co_await std::move(call)).toMap();
    } catch (const std::exception& e) {
        if (self) self->fail(QString::fromUtf8(e.what()));
        co_return;
    }
    // Must come before any member is read, because the scanner may have been destroyed during the
    // wait.
    if (!self) co_return;
    // close() ran while the start was pending, so the host may have opened the camera after that
    // message; a second close is sent to release it.
    if (_closed) {
        auto closing = send(qr_channel::method::close);
        co_await std::move(closing);
        co_return;
    }
    const QString status = answer.value(qr_channel::key::status).toString();
    if (status == qr_channel::status::scanning) {
        _textureId = integerOf(answer.value(qr_channel::key::textureId));
        const auto w = integerOf(answer.value(qr_channel::key::width));
        const auto h = integerOf(answer.value(qr_channel::key::height));
        // A 1280 by 720 picture gives about 1.78; a missing or non-positive size keeps the 4:3
        // default.
        if (w && h && *w > 0 && *h > 0) _aspect = double(*w) / double(*h);
        _status = QrScanStatus::scanning;
        notifyChanged();
    } else if (status == qr_channel::status::noCamera) {
        _status = QrScanStatus::noCamera;
        notifyChanged();
    } else {
        const QVariant error = answer.value(qr_channel::key::error);
        fail(error.isValid() && !error.isNull() ? error.toString() : QStringLiteral("unknown"));
    }
}

QCoro::Task<QVariant> CameraQrScanner::onCall(QString method, QVariant argument) {
    if (method != qr_channel::app::onQr || _closed || _status != QrScanStatus::scanning) {
        co_return QVariant();
    }
    const QString text = argument.toString();
    if (_onCode && _onCode(text)) {
        _found = text;
        // Set before the pause goes out, so codes the host still reports are dropped by the status
        // test above.
        _status = QrScanStatus::found;
        startDetached(send(qr_channel::method::pause));
        notifyChanged();
    } else if (_lastRefused != text) {
        // The camera reports the same code repeatedly; listeners hear of a refused text only when
        // it differs from the last one.
        _lastRefused = text;
        notifyChanged();
    }
    co_return QVariant();
}

QCoro::Task<> CameraQrScanner::resume() {
    // Without a texture id there is no running picture to go back to, so the call does nothing.
    if (!_textureId || _closed) co_return;
    _found.reset();
    _lastRefused.reset();
    _status = QrScanStatus::scanning;
    notifyChanged();
    auto call = send(qr_channel::method::resume);
    co_await std::move(call);
}

QCoro::Task<> CameraQrScanner::close() {
    if (_closed) co_return;
    // Set before the first wait, so that a second close() returns at once and a pending start()
    // sees it.
    _closed = true;
    _textureId.reset();
    if (_hub) _hub->removeAppHandler(channel);
    auto call = send(qr_channel::method::close);
    co_await std::move(call);
}

QCoro::Task<> CameraQrScanner::dispose() {
    QPointer<CameraQrScanner> self(this);
    auto closing = close();
    co_await std::move(closing);
    if (self) QObject::disconnect(self.data(), &Observable::changed, nullptr, nullptr);
}

QWidget* CameraQrScanner::preview(QWidget* parent) const {
    if (!_textureId || _status == QrScanStatus::starting || _status == QrScanStatus::failed) {
        return nullptr;
    }
    return new TextureView(_textures, *_textureId, parent);
}

}  // namespace orlun
