#pragma once
// The small pairing code of the welcome flow: the current invite as a QR code with the
// time it has left. Every second it makes a new invite when sync has started, listens, is
// not paused and the last invite ran out (or there was none), so the code it shows never
// stays expired for more than about a second. The sync service is the one of the nearest
// DeskScope, looked up when the box is first shown unless given.
// Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;

namespace orlun {

class ClockTimer;
class QrCodeView;
class SyncBase;

// The time-left line of an invite: "9:05 left" / "残り 9:05".
QString inviteLeftText(qint64 leftMs);
// Whether the invite shows as a code: listening, an invite and time left.
bool inviteLive(const SyncBase& base);

class QrBox : public QWidget {
    Q_OBJECT
public:
    explicit QrBox(int size = 140, QWidget* parent = nullptr, SyncBase* base = nullptr);
    ~QrBox() override;

    QrCodeView* code() const noexcept { return _code; }
    QString timeText() const;
    // One tick of the 1-second timer: renew an expired invite, then show the state.
    void tick();
    // Shows the present state of the sync service.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attach(SyncBase* base);

    QPointer<SyncBase> _base;
    bool _attached = false;
    QrCodeView* _code;
    QLabel* _time;
    std::unique_ptr<ClockTimer> _timer;
};

}  // namespace orlun
