#pragma once
// The pairing buttons of the pairing card: "Scan a QR code" (only with a camera scanner),
// "Copy invite link" and "Paste invite link", all enabled only while sync listens and is
// not paused. Scanning and pasting first warn that paired computers stay in step.
// Thread: main thread.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace orlun {

class DeskButton;
class DeskQrScan;
class SyncBase;

// The warning before pairing with another computer; true only for "Continue".
QCoro::Task<bool> confirmPcPairing(QWidget* context);

class PcPairButtons : public QWidget {
    Q_OBJECT
public:
    // `scan` may be null (no camera scanner: no scan button); it outlives the buttons.
    PcPairButtons(SyncBase& base, const DeskQrScan* scan, QWidget* parent = nullptr);

    DeskButton* scanButton() const noexcept { return _scan; }
    DeskButton* copyButton() const noexcept { return _copy; }
    DeskButton* pasteButton() const noexcept { return _paste; }
    // Enables the buttons by the sync state.
    void refresh();

    // The three actions. Never throw.
    QCoro::Task<> copy();
    QCoro::Task<> paste();
    QCoro::Task<> scan();

private:
    QPointer<SyncBase> _base;
    const DeskQrScan* _scanner;
    DeskButton* _scan = nullptr;
    DeskButton* _copy;
    DeskButton* _paste;
};

}  // namespace orlun
