#pragma once
// The pairing card of the sync screen: this computer's invite as a QR code with the time
// it has left, "New code", the note of a pairing refused for version reasons, and the
// buttons that pair with another computer. The card has no timer: the sync screen calls
// refresh() every second; sync notifications refresh it too. Thread: main thread.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <tuple>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace orlun {

class DeskButton;
class DeskQrScan;
class PcPairButtons;
class QrCodeView;
class SyncBase;
class SyncUpdateNote;
struct PairingRefusal;

// The square's tooltip: how to get through a firewall, and this computer's addresses and
// port when it has addresses.
QString pairingTooltip(const QStringList& addresses, std::optional<quint16> port);

class QrCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 600;

    // `scan` may be null (no camera scanner); it outlives the card.
    QrCard(SyncBase& base, const DeskQrScan* scan, QWidget* parent = nullptr);
    ~QrCard() override;

    // Reads the sync state again.
    void refresh();

    QrCodeView* code() const noexcept { return _code; }
    // The time-left line, empty while hidden.
    QString timeText() const;
    DeskButton* newCodeButton() const noexcept { return _newCode; }
    // The refusal note, or null.
    SyncUpdateNote* note() const noexcept { return _note; }
    PcPairButtons* buttons() const noexcept { return _buttons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<SyncBase> _base;
    QrCodeView* _code;
    QLabel* _time;
    DeskButton* _newCode;
    QVBoxLayout* _column;
    QWidget* _noteHolder;
    SyncUpdateNote* _note = nullptr;
    std::optional<std::tuple<std::optional<QString>, std::optional<QString>, int>> _noteFor;
    PcPairButtons* _buttons;
    QTimer* _tipTimer;
};

}  // namespace orlun
