/*
 * Runs a QR scan with the host's camera and keeps its state for the view. start() asks the host
 * for a camera texture; texts then arrive as "onQr", and the onCode hook decides whether to accept
 * them. An accepted code pauses the camera until resume(), while a refused one leaves the scan
 * running. close() is final, and _closed keeps late answers from changing the state.
 */
#include "shell/mac_qr_scanner.h"

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/errors.h"
#include "core/texture_registry.h"
#include "shell/texture_view.h"

namespace orlun {

namespace {
const QString channel = QStringLiteral("orlun/qr");

// Accepts several integer types. A double, a string or a missing value gives none rather than 0,
// so it can't pass for a texture id.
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

MacQrScanner::MacQrScanner(ChannelHub* hub, TextureRegistry* textures, CodeHook onCode,
                           QObject* parent)
    : DeskQrScanner(parent), _hub(hub), _textures(textures), _onCode(std::move(onCode)) {
    if (_hub) {
        _hub->setAppHandler(channel, this, [this](QString method, QVariant argument) {
            return onCall(std::move(method), std::move(argument));
        });
    }
}

MacQrScanner::~MacQrScanner() {
    // When _closed is set, close() has already removed the handler, and the channel may by now
    // belong to a newer scanner.
    if (_hub && !_closed) _hub->removeAppHandler(channel);
}

QCoro::Task<> MacQrScanner::send(QString method) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return;
    // Errors from the host are dropped, so a failed pause, resume or close leaves the local state
    // as already set.
    try {
        auto call = hub->callHost(channel, method);
        co_await std::move(call);
    } catch (...) {
    }
}

void MacQrScanner::fail(const QString& text) {
    if (_closed) return;
    _error = text;
    _status = QrScanStatus::failed;
    notifyChanged();
}

QCoro::Task<> MacQrScanner::start() {
    QPointer<MacQrScanner> self(this);
    QPointer<ChannelHub> hub = _hub;
    QVariantMap answer;
    try {
        if (!hub) throw PlatformError(QStringLiteral("unavailable"), QStringLiteral("no host"));
        auto call = hub->callHost(channel, QStringLiteral("start"));
        answer = (co_await std::move(call)).toMap();
    } catch (const std::exception& e) {
        if (self) self->fail(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self) co_return;
    // close() ran while the start was still under way, so the host is told to close again now that
    // it has answered.
    if (_closed) {
        auto closing = send(QStringLiteral("close"));
        co_await std::move(closing);
        co_return;
    }
    const QString status = answer.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("scanning")) {
        _textureId = integerOf(answer.value(QStringLiteral("textureId")));
        const auto w = integerOf(answer.value(QStringLiteral("width")));
        const auto h = integerOf(answer.value(QStringLiteral("height")));
        // Needs both sides above zero: 1280 by 720 gives about 1.78, otherwise the former value
        // stays.
        if (w && h && *w > 0 && *h > 0) _aspect = double(*w) / double(*h);
        _status = QrScanStatus::scanning;
        notifyChanged();
    } else if (status == QLatin1String("noCamera")) {
        _status = QrScanStatus::noCamera;
        notifyChanged();
    } else {
        const QVariant error = answer.value(QStringLiteral("error"));
        fail(error.isValid() && !error.isNull() ? error.toString() : QStringLiteral("unknown"));
    }
}

QCoro::Task<QVariant> MacQrScanner::onCall(QString method, QVariant argument) {
    if (method != QLatin1String("onQr") || _closed || _status != QrScanStatus::scanning) {
        co_return QVariant();
    }
    const QString text = argument.toString();
    if (_onCode && _onCode(text)) {
        _found = text;
        // Leaving the scanning state makes later "onQr" calls return early until resume().
        _status = QrScanStatus::found;
        startDetached(send(QStringLiteral("pause")));
        notifyChanged();
    } else if (_lastRefused != text) {
        // The same refused code seen again doesn't notify a second time.
        _lastRefused = text;
        notifyChanged();
    }
    co_return QVariant();
}

QCoro::Task<> MacQrScanner::resume() {
    if (!_textureId || _closed) co_return;
    _found.reset();
    _lastRefused.reset();
    _status = QrScanStatus::scanning;
    notifyChanged();
    auto call = send(QStringLiteral("resume"));
    co_await std::move(call);
}

QCoro::Task<> MacQrScanner::close() {
    if (_closed) co_return;
    _closed = true;
    _textureId.reset();
    if (_hub) _hub->removeAppHandler(channel);
    auto call = send(QStringLiteral("close"));
    co_await std::move(call);
}

QCoro::Task<> MacQrScanner::dispose() {
    QPointer<MacQrScanner> self(this);
    auto closing = close();
    co_await std::move(closing);
    if (self) QObject::disconnect(self.data(), &Observable::changed, nullptr, nullptr);
}

// Makes a new widget on each call, or gives null while there is no picture. A found code still has
// its preview, as the texture id is kept until close().
QWidget* MacQrScanner::preview(QWidget* parent) const {
    if (!_textureId || _status == QrScanStatus::starting || _status == QrScanStatus::failed) {
        return nullptr;
    }
    return new TextureView(_textures, *_textureId, parent);
}

}  // namespace orlun
