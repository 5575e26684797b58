#pragma once
// The camera dialog of pairing with another computer: shows the camera, and as soon as the
// scanner finds a code of this program it pairs with it. On success the dialog closes with
// the new peer; on failure it stays, says what went wrong and offers "Scan again". Closing
// it in any way stops the camera. A result that arrives after the dialog was closed is
// dropped. Thread: main thread.

#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "widgets/overlay_dialog.h"
#include "sync/node/peer.h"

class QLabel;

namespace orlun {

class CameraFrame;
class DeskButton;
class DeskQrScan;
class QrScanner;
class SyncBase;
struct OrPalette;

class ScanInviteDialog : public OverlayDialog {
    Q_OBJECT
public:
    // Whether a scanned text is a pairing invite of this program.
    static bool acceptsInvite(const QString& text);

    // Makes the scanner with `scan` and starts it at once. `scan` must offer a scanner.
    ScanInviteDialog(QWidget* context, SyncBase& base, const DeskQrScan& scan);
    ~ScanInviteDialog() override;

    QrScanner* scanner() const noexcept { return _scanner; }
    bool busy() const noexcept { return _busy; }
    const std::optional<QString>& error() const noexcept { return _error; }
    bool updateSelf() const noexcept { return _updateSelf; }
    // The status line shown, empty when none.
    QString statusText() const;
    CameraFrame* frame() const noexcept { return _frame; }
    bool offersScanAgain() const;
    bool offersUpdate() const;
    // The peer of a successful pairing.
    const std::optional<Peer>& peer() const noexcept { return *_peer; }
    // Where the peer of a successful pairing is kept; it outlives the dialog.
    std::shared_ptr<std::optional<Peer>> peerSlot() const { return _peer; }

    // Clears the error and scans again.
    QCoro::Task<> again();

private:
    void changed();
    void stopCamera();
    void refresh();
    static QCoro::Task<> pair(QPointer<ScanInviteDialog> self, QString text);

    const OrPalette& colors() const;

    QPointer<QWidget> _where;  // the view that opened the dialog
    QPointer<SyncBase> _base;
    QrScanner* _scanner = nullptr;
    bool _cameraStopped = false;
    bool _busy = false;
    std::optional<QString> _error;
    bool _updateSelf = false;
    std::shared_ptr<std::optional<Peer>> _peer = std::make_shared<std::optional<Peer>>();
    CameraFrame* _frame;
    QLabel* _status;
    DeskButton* _update;
    DeskButton* _again;
};

// Opens the camera dialog over `context` and answers the paired peer, or none when it was
// cancelled or closed.
QCoro::Task<std::optional<Peer>> scanInvite(QWidget* context, SyncBase& base, const DeskQrScan& scan);

}  // namespace orlun
