/*
 * Runs the camera dialog that reads a pairing invite and pairs with its sender. Each scanner
 * change goes through changed(), which redraws through refresh() and, on a found code, starts
 * pair(). A success is written to the shared peer slot before the dialog closes; a failure is kept
 * in _error, which holds off further pairing until again() clears it. scanInvite() wraps the
 * dialog for callers and answers from that slot.
 */
#include "ui/sync/scan_invite_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "desktop/qr_scanner.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/sync_base.h"
#include "ui/sync/camera_frame.h"
#include "ui/sync/desk_qr_scan.h"
#include "ui/sync/pair_error_text.h"
#include "ui/sync/sync_update_note.h"

namespace orlun {

bool ScanInviteDialog::acceptsInvite(const QString& text) {
    return text.trimmed().startsWith(QStringLiteral("orlun://pair"));
}

// Builds the widgets first, then the scanner and its connections, and starts the camera last.
// refresh() touches the frame, the status label and both optional buttons, so it can't run before
// they all exist.
ScanInviteDialog::ScanInviteDialog(QWidget* context, SyncBase& base, const DeskQrScan& scan)
    : OverlayDialog(context), _where(context), _base(&base) {
    setPanelWidth(440 + 44);
    addDialogTexts(this, dt(QStringLiteral("QR コードを読み取る"), QStringLiteral("Scan a QR code")), {});
    const OrPalette& pal = colors();
    panelLayout()->addWidget(
        styledLabel(dt(QStringLiteral("もう 1 台のパソコンの同期の画面の QR コードを、カメラに映してください"),
                       QStringLiteral("Show the QR code on the other PC's Sync screen to the camera")),
                    ds(12.5), pal.textDim, panel(), true));
    _frame = new CameraFrame(panel());
    panelLayout()->addWidget(_frame);
    _status = styledLabel(QString(), ds(12.5), pal.textDim, panel(), true);
    _status->setObjectName(QStringLiteral("scanStatus"));
    panelLayout()->addWidget(_status);
    panelLayout()->addWidget(styledLabel(dt(QStringLiteral("映像は保存しません"), QStringLiteral("Nothing is recorded")),
                                         ds(11), pal.textDim, panel()));

    // The button callbacks hold a guarded pointer and test it, so a click handled after the dialog
    // is gone does nothing.
    QPointer<ScanInviteDialog> self(this);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), [self] {
        if (self) self->done();
    }, {}, false, false, std::nullopt, panel()));
    _update = new DeskButton(selfUpdateLabel(), [self] {
        if (!self) return;
        // The dialog is passed as a parameter, not captured: the coroutine frame keeps its own
        // copy of parameters, while the captures would go with this temporary lambda at the first
        // suspension.
        startDetached([](QPointer<ScanInviteDialog> dialog) -> QCoro::Task<> {
            auto opening = openSelfUpdate(dialog ? dialog->_where.data() : nullptr);
            co_await std::move(opening);
        }(self));
    }, {}, false, false, std::nullopt, panel());
    row->addWidget(_update);
    _again = new DeskButton(dt(QStringLiteral("もう一度読み取る"), QStringLiteral("Scan again")), [self] {
        if (self) startDetached(self->again());
    }, {}, true, false, std::nullopt, panel());
    row->addWidget(_again);
    panelLayout()->addSpacing(6);
    panelLayout()->addLayout(row);

    _scanner = scan.create([](const QString& text) { return acceptsInvite(text); }, this);
    // Connected before start(), so that the first status change is heard too.
    if (_scanner) connect(_scanner, &Observable::changed, this, [this] { changed(); });
    // Closing the dialog in any way stops the camera.
    connect(this, &OverlayDialog::finished, this, [this] { stopCamera(); });
    refresh();
    if (_scanner) startDetached(_scanner->start());
}

// The connection to finished would last until the QObject base is destroyed, after this class's
// members are gone. It is cut first, so a finished emitted during destruction can't run the lambda
// on them; the camera is then stopped directly.
ScanInviteDialog::~ScanInviteDialog() {
    disconnect(this, &OverlayDialog::finished, this, nullptr);
    stopCamera();
}

// Reached from both finished and the destructor; the flag lets the scanner be disposed of only
// once. The disconnect comes before dispose(), so status changes made while shutting down don't
// redraw the dialog.
void ScanInviteDialog::stopCamera() {
    if (!_scanner || _cameraStopped) return;
    _cameraStopped = true;
    disconnect(_scanner, &Observable::changed, this, nullptr);
    startDetached(_scanner->dispose());
}

void ScanInviteDialog::changed() {
    // Closing disconnects the scanner first: a closed dialog hears nothing more.
    refresh();
    // The scanner may report again while it still holds the found code. _busy stops a second
    // attempt during pairing, and _error stops an endless retry of a code that has just failed.
    if (_scanner->status() == QrScanStatus::found && _scanner->foundCode() && !_busy && !_error) {
        startDetached(pair(this, _scanner->foundCode()->trimmed()));
    }
}

// Static, with both arguments by value, so the guarded pointer and the text live in the coroutine
// frame and stay readable after the dialog is deleted. Before the co_await self is used untested:
// the caller must pass a living dialog.
QCoro::Task<> ScanInviteDialog::pair(QPointer<ScanInviteDialog> self, QString text) {
    self->_busy = true;
    self->refresh();
    auto trying = pairWithInviteText(self->_base, text, true);
    const InviteAttempt attempt = co_await std::move(trying);
    // A dialog closed meanwhile is not touched again; the pairing itself stands.
    if (!self || !self->isOpen()) co_return;
    // The slot is filled before done(), because closing ends the wait in scanInvite(), which then
    // reads it. _busy stays set on this path, so a late scanner change can't start another
    // pairing.
    if (attempt.peer) {
        *self->_peer = attempt.peer;
        self->done(true);
        co_return;
    }
    self->_busy = false;
    self->_error = attempt.failure.text;
    self->_updateSelf = attempt.failure.updateSelf;
    self->refresh();
}

// The error is cleared before the scanner resumes; otherwise changed() would ignore the next found
// code. After the co_await no member is touched, so the dialog may close while the scanner is
// resuming.
QCoro::Task<> ScanInviteDialog::again() {
    _error.reset();
    _updateSelf = false;
    refresh();
    if (!_scanner) co_return;
    QPointer<QrScanner> scanner = _scanner;
    auto resuming = scanner->resume();
    co_await std::move(resuming);
}

// isHidden() reports the label's own hidden flag, so the answer doesn't depend on whether the
// dialog itself is on screen, as isVisible() would. The two offers below work the same way.
QString ScanInviteDialog::statusText() const { return _status->isHidden() ? QString() : _status->text(); }

bool ScanInviteDialog::offersScanAgain() const { return !_again->isHidden(); }

bool ScanInviteDialog::offersUpdate() const { return !_update->isHidden(); }

// Falls back to the light palette once the opening view is gone.
const OrPalette& ScanInviteDialog::colors() const {
    return _where ? OrPalette::of(_where) : OrPalette::light();
}

// Derives everything shown from the scanner's status, _error and _updateSelf, so it can be called
// at any time after construction. A missing scanner reads as noCamera, which keeps the branches
// that dereference _scanner out of reach.
void ScanInviteDialog::refresh() {
    const OrPalette& pal = colors();
    const QrScanStatus status = _scanner ? _scanner->status() : QrScanStatus::noCamera;
    const bool found = status == QrScanStatus::found;
    const bool camera = status == QrScanStatus::starting || status == QrScanStatus::scanning || found;
    _frame->setVisible(camera);
    if (camera) {
        _frame->setAspect(_scanner->aspect());
        // Asked again on each refresh until the frame has a preview; after that the same one is
        // kept.
        if (!_frame->preview()) _frame->setPreview(_scanner->preview());
        _frame->setVeil(!found ? CameraFrame::Veil::none : _error ? CameraFrame::Veil::failed : CameraFrame::Veil::scanned);
    }
    QString line;
    QColor colour = pal.textDim;
    switch (status) {
    case QrScanStatus::starting:
        line = dt(QStringLiteral("カメラを起動中…"), QStringLiteral("Starting camera…"));
        break;
    case QrScanStatus::scanning:
        if (_scanner->lastRefused()) {
            line = dt(QStringLiteral("Orlun Player の QR コードではありません"), QStringLiteral("Not a Orlun Player code"));
            colour = pal.warn;
        }
        // Plain scanning leaves the line empty, which hides the label further down.
        break;
    case QrScanStatus::found:
        if (_error) {
            line = *_error;
            colour = pal.danger;
        } else {
            line = dt(QStringLiteral("接続中…"), QStringLiteral("Connecting…"));
        }
        break;
    case QrScanStatus::noCamera:
        line = dt(QStringLiteral("カメラが見つかりません。「招待リンクを貼り付け」を使ってください"),
                  QStringLiteral("No camera found. Use \"Paste invite link\" instead"));
        colour = pal.warn;
        break;
    case QrScanStatus::failed:
        line = _scanner->denied()
                   ? dt(QStringLiteral("カメラの使用が許可されていません。システムのプライバシー設定（プライバシー → カメラ）で "
                                       "Orlun Player にカメラの使用を許可してください"),
                        QStringLiteral("Camera access is off. Allow Orlun Player to use the camera in your system's "
                                       "privacy settings (Privacy > Camera)"))
                   : dt(QStringLiteral("カメラを使えません。ほかのアプリが使っていないか、システムのプライバシー設定（プライバシー → "
                                       "カメラ）で許可されているかを確認してください"),
                        QStringLiteral("Can't use the camera. Check that no other app is using it and that it's allowed "
                                       "in your system's privacy settings (Privacy > Camera)"));
        colour = pal.warn;
        break;
    }
    _status->setText(line);
    QPalette labelPalette = _status->palette();
    labelPalette.setColor(QPalette::WindowText, colour);
    _status->setPalette(labelPalette);
    _status->setVisible(!line.isEmpty());
    _update->setVisible(_updateSelf && canOpenSelfUpdate(_where));
    // Offered only for a code that was read but failed to pair; a missing or refused camera gets
    // its advice in the status line instead.
    _again->setVisible(found && _error.has_value());
    if (isOpen()) setPanelWidth(440 + 44);  // the content's height changed: place the panel again
}

// The slot is fetched before the dialog opens and shared with it, so the result can be read
// without touching the dialog after it ends. It stays empty unless pair() stored a peer, so a
// cancel answers none.
QCoro::Task<std::optional<Peer>> scanInvite(QWidget* context, SyncBase& base, const DeskQrScan& scan) {
    auto* dialog = new ScanInviteDialog(context, base, scan);
    const std::shared_ptr<std::optional<Peer>> result = dialog->peerSlot();
    dialog->open();
    auto ending = dialogResult(dialog);
    co_await std::move(ending);
    co_return *result;
}

}  // namespace orlun
