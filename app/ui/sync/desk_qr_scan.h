#pragma once
// Where the pairing screens get a camera QR scanner: a factory that the start-up gives
// (the desktop's camera over the host), or none on a desktop without one.
// Thread: main thread.

#include <QString>
#include <functional>

class QObject;

namespace orlun {

class QrScanner;

class DeskQrScan {
public:
    // Accepts a scanned text or refuses it (the camera then keeps scanning).
    using AcceptRule = std::function<bool(const QString&)>;
    // Makes a new scanner owned by `parent`.
    using Factory = std::function<QrScanner*(AcceptRule accept, QObject* parent)>;

    explicit DeskQrScan(Factory factory = {}) : _factory(std::move(factory)) {}

    bool available() const noexcept { return bool(_factory); }
    // A new scanner, or null when there is no factory.
    QrScanner* create(AcceptRule accept, QObject* parent) const {
        return _factory ? _factory(std::move(accept), parent) : nullptr;
    }

private:
    Factory _factory;
};

}  // namespace orlun
