#pragma once
// The QR scanner of the pairing dialog: drives the host's camera over
// "orlun/qr" and reports what it sees. The on-code hook decides whether a
// scanned text is accepted; a refused text is remembered so the dialog can say
// it is not an invite. Listeners hear changed() after each change. One scanner
// per scan dialog. Thread: main thread.

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "desktop/qr_scanner.h"

class QWidget;

namespace orlun {

class ChannelHub;
class TextureRegistry;

class CameraQrScanner : public QrScanner {
    Q_OBJECT
public:
    using CodeHook = std::function<bool(const QString&)>;

    // Installs the handler of "orlun/qr". `textures` may be null (no preview
    // then).
    CameraQrScanner(ChannelHub* hub, TextureRegistry* textures, CodeHook onCode,
                 QObject* parent = nullptr);
    ~CameraQrScanner() override;

    QrScanStatus status() const override { return _status; }
    const std::optional<QString>& error() const override { return _error; }
    const std::optional<QString>& lastRefused() const override { return _lastRefused; }
    const std::optional<QString>& foundCode() const override { return _found; }
    double aspect() const override { return _aspect; }
    std::optional<qint64> textureId() const noexcept { return _textureId; }
    bool closed() const noexcept { return _closed; }

    // Starts the camera. Never throws.
    QCoro::Task<> start() override;
    // Scans again after a found code.
    QCoro::Task<> resume() override;
    // Closes the camera (the first time only).
    QCoro::Task<> close() override;
    // close(), then no more notifications.
    QCoro::Task<> dispose() override;
    // A view of the camera picture while scanning (or found, or without a
    // camera), else null. The caller owns it.
    QWidget* preview(QWidget* parent = nullptr) const override;

private:
    QCoro::Task<QVariant> onCall(QString method, QVariant argument);
    void fail(const QString& text);
    QCoro::Task<> send(QString method);

    QPointer<ChannelHub> _hub;
    QPointer<TextureRegistry> _textures;
    CodeHook _onCode;
    QrScanStatus _status = QrScanStatus::starting;
    std::optional<QString> _error;
    std::optional<QString> _lastRefused;
    std::optional<QString> _found;
    double _aspect = 4.0 / 3.0;
    std::optional<qint64> _textureId;
    bool _closed = false;
};

}  // namespace orlun
