#pragma once
// The mini view's controller: whether mini mode is on (inPip, the one source of
// truth the root view and the window shell follow) and the way into it. The
// desktop adapter installs its own entry (the small always-on-top window);
// without one, entering asks the host over "orlun/pip", which answers whether
// it worked, and the controller keeps the host's window told what plays
// ("setState"). The host reports its window's state ("onPip") and its controls
// ("onControl") on the same channel. Thread: main thread.

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"

namespace orlun {

class AppSettings;
class ChannelHub;
class Player;

class PipController : public Observable {
    Q_OBJECT
public:
    using EntryHook = std::function<QCoro::Task<bool>()>;
    // Asks every extended-brightness request to be sent again (when the host's
    // picture-in-picture window closes).
    using ResendHdr = std::function<void()>;

    // `hub` may be null: entering without a hook then answers false and nothing
    // is pushed. `resendHdr` is required (std::invalid_argument when empty).
    // Pushes the state once at once.
    PipController(Player* player, AppSettings* settings, ChannelHub* hub, ResendHdr resendHdr,
                  QObject* parent = nullptr);
    ~PipController() override;

    bool inPip() const noexcept { return _inPip; }
    // Sets the flag; notifies only when it changes.
    void setInPip(bool on);

    // The desktop's way into mini mode; the last writer wins; null removes it.
    // While one is installed nothing is pushed to the host.
    void setEntryHook(EntryHook hook) { _entry = std::move(hook); }
    bool hasEntryHook() const noexcept { return bool(_entry); }

    // Enters mini mode through the hook, else through "enter" on "orlun/pip" (a
    // null answer or any failure: false). Never throws.
    QCoro::Task<bool> enter();

    // The four texts of the host window's controls in the present language.
    static QStringList labels();

    Player* player() const;
    AppSettings* settings() const;

private:
    // Sends "setState" when playing, has media, language or auto changed.
    void push();
    QCoro::Task<> sendState(QVariantMap state);
    QCoro::Task<QVariant> onHost(QString method, QVariant argument);

    QPointer<Player> _player;
    QPointer<AppSettings> _settings;
    QPointer<ChannelHub> _hub;
    ResendHdr _resendHdr;
    EntryHook _entry;
    bool _inPip = false;
    std::optional<bool> _lastPlaying;
    std::optional<bool> _lastHasMedia;
    std::optional<bool> _lastEnglish;
    std::optional<bool> _lastAuto;
};

}  // namespace orlun
