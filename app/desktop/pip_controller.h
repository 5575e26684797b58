#pragma once
// The mini view's controller: whether mini mode is on (inPip, the one source of
// truth the root view and the window shell follow) and the way into it. The
// desktop adapter installs its own entry (the small always-on-top window);
// without one, entering asks the host over "orlun/pip", which answers whether
// it worked. Thread: main thread.

#include <QPointer>
#include <functional>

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

    // `hub` may be null: entering without a hook then answers false.
    PipController(Player* player, AppSettings* settings, ChannelHub* hub = nullptr,
                  QObject* parent = nullptr);
    ~PipController() override;

    bool inPip() const noexcept { return _inPip; }
    // Sets the flag; notifies only when it changes.
    void setInPip(bool on);

    // The desktop's way into mini mode; the last writer wins; null removes it.
    void setEntryHook(EntryHook hook) { _entry = std::move(hook); }
    bool hasEntryHook() const noexcept { return bool(_entry); }

    // Enters mini mode through the hook, else through "enter" on "orlun/pip" (a
    // null answer or any failure: false). Never throws.
    QCoro::Task<bool> enter();

    Player* player() const;
    AppSettings* settings() const;

private:
    QPointer<Player> _player;
    QPointer<AppSettings> _settings;
    QPointer<ChannelHub> _hub;
    EntryHook _entry;
    bool _inPip = false;
};

}  // namespace orlun
