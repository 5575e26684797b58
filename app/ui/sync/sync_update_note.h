#pragma once
// The framed note that says which side must update before two devices can pair or sync,
// with "Check for Updates…" when this computer is the one, and "Close" when the caller
// gives a close action. Without a text (the verdict asks no update) it is hidden and takes
// no space. The update check is the window preferences' (the nearest DeskScope's
// DesktopPrefs), which asks the host to check; without them nothing is offered.
// Thread: main thread.

#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/sync/update_note_text.h"

class QLabel;

namespace orlun {

// "Check for Updates…" / "アップデートを確認…".
QString selfUpdateLabel();
// Whether an update check can be started from `context`.
bool canOpenSelfUpdate(const QWidget* context);
// Starts the host's update check; false at once when it cannot be started. Never throws.
QCoro::Task<bool> openSelfUpdate(QWidget* context);

class SyncUpdateNote : public QWidget {
    Q_OBJECT
public:
    SyncUpdateNote(UpdateNoteFacts facts, std::function<void()> onClose, bool compact,
                   QWidget* parent = nullptr);

    const std::optional<QString>& text() const noexcept { return _text; }
    bool offersUpdate() const noexcept { return _offersUpdate; }
    bool offersClose() const noexcept { return bool(_onClose); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    UpdateNoteFacts _facts;
    std::function<void()> _onClose;
    bool _compact;
    std::optional<QString> _text;
    bool _offersUpdate = false;
    bool _built = false;
};

}  // namespace orlun
