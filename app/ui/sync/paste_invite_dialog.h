#pragma once
// The paste dialog of pairing with another computer: a field for the invite link copied
// there, "Pair" to pair with it. On success it closes with the new peer; on failure it
// stays and says what went wrong; editing the field clears the error. A result that
// arrives after the dialog was closed is dropped. Thread: main thread.

#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "widgets/overlay_dialog.h"
#include "sync/node/peer.h"

class QLabel;
class QPlainTextEdit;

namespace orlun {

class DeskButton;
class SyncBase;
struct OrPalette;

// The field's first text for a clipboard text: trimmed when it starts with "orlun", else
// empty.
QString pasteInitialText(const QString& clipboard);

class PasteInviteDialog : public OverlayDialog {
    Q_OBJECT
public:
    PasteInviteDialog(QWidget* context, SyncBase& base, const QString& initial);

    QPlainTextEdit* field() const noexcept { return _field; }
    bool busy() const noexcept { return _busy; }
    const std::optional<QString>& error() const noexcept { return _error; }
    bool updateSelf() const noexcept { return _updateSelf; }
    bool offersUpdate() const;
    const std::optional<Peer>& peer() const noexcept { return *_peer; }
    // Where the peer of a successful pairing is kept; it outlives the dialog.
    std::shared_ptr<std::optional<Peer>> peerSlot() const { return _peer; }

    // The "Pair" button.
    QCoro::Task<> pair();

private:
    void refresh();
    void edited();
    const OrPalette& colors() const;

    QPointer<QWidget> _where;
    QPointer<SyncBase> _base;
    QPlainTextEdit* _field;
    QLabel* _errorLine;
    DeskButton* _update;
    QLabel* _connecting;
    DeskButton* _cancel;
    DeskButton* _pair;
    bool _busy = false;
    std::optional<QString> _error;
    bool _updateSelf = false;
    std::shared_ptr<std::optional<Peer>> _peer = std::make_shared<std::optional<Peer>>();
};

// Opens the paste dialog over `context` with `initial` in its field and answers the paired
// peer, or none when it was cancelled or closed.
QCoro::Task<std::optional<Peer>> pasteInvite(QWidget* context, SyncBase& base, QString initial);

}  // namespace orlun
