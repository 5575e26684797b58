#include "desktop/pip_controller.h"

#include "core/channel_hub.h"
#include "core/contracts/pip_channel.h"
#include "playback/player.h"
#include "settings/app_settings.h"

namespace orlun {

PipController::PipController(Player* player, AppSettings* settings, ChannelHub* hub,
                             QObject* parent)
    : Observable(parent), _player(player), _settings(settings), _hub(hub) {}

PipController::~PipController() = default;

Player* PipController::player() const {
    return _player.data();
}

AppSettings* PipController::settings() const {
    return _settings.data();
}

void PipController::setInPip(bool on) {
    if (on == _inPip) return;
    _inPip = on;
    notifyChanged();
}

QCoro::Task<bool> PipController::enter() {
    if (_entry) {
        EntryHook hook = _entry;
        try {
            auto task = hook();
            const bool ok = co_await std::move(task);
            co_return ok;
        } catch (...) {
            co_return false;
        }
    }
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return false;
    try {
        auto call = hub->callHost(pip_channel::name, pip_channel::method::enter);
        const QVariant answer = co_await std::move(call);
        co_return answer.isValid() && !answer.isNull() && answer.toBool();
    } catch (...) {
        co_return false;
    }
}

}  // namespace orlun
