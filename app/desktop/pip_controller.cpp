/*
 * Holds the mini mode flag and relays between the app and the host's picture-in-picture window.
 * Changes in the player or the settings run push(), which compares four values with the last ones
 * sent and starts sendState() when one differs. In the other direction onHost() turns host calls
 * into flag changes or player commands. An installed entry hook replaces the host in enter() and
 * silences push().
 */
#include "desktop/pip_controller.h"

#include <stdexcept>

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/contracts/pip_channel.h"
#include "core/dual_text.h"
#include "playback/player.h"
#include "settings/app_settings.h"

namespace orlun {

PipController::PipController(Player* player, AppSettings* settings, ChannelHub* hub,
                             ResendHdr resendHdr, QObject* parent)
    : Observable(parent), _player(player), _settings(settings), _hub(hub),
      _resendHdr(std::move(resendHdr)) {
    if (!_resendHdr) throw std::invalid_argument("PipController needs the brightness resend");
    if (_hub) {
        _hub->setAppHandler(pip_channel::name, this, [this](QString method, QVariant argument) {
            return onHost(std::move(method), std::move(argument));
        });
    }
    if (_player) connect(_player, &Observable::changed, this, &PipController::push);
    if (_settings) connect(_settings, &Observable::changed, this, &PipController::push);
    // The remembered values are still empty, so with a hub and no hook this first call is sure to
    // send.
    push();
}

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

QStringList PipController::labels() {
    return {dt(QStringLiteral("前の曲"), QStringLiteral("Previous")),
            dt(QStringLiteral("一時停止"), QStringLiteral("Pause")),
            dt(QStringLiteral("再生"), QStringLiteral("Play")),
            dt(QStringLiteral("次の曲"), QStringLiteral("Next"))};
}

void PipController::push() {
    // The remembered values stay untouched while a hook is installed, so after its removal the
    // next notification compares with what was last sent to the host.
    if (_entry || !_hub) return;
    const bool playing = _player && _player->isPlaying();
    const bool hasMedia = _player && _player->current();
    const bool english = isEnglish();
    const bool autoEnter = _settings && _settings->pipAuto();
    // An empty optional equals neither true nor false, so clearing just one of the four, as
    // sendState() does on failure, is enough to force the next send.
    if (_lastPlaying == playing && _lastHasMedia == hasMedia && _lastEnglish == english &&
        _lastAuto == autoEnter)
        return;
    _lastPlaying = playing;
    _lastHasMedia = hasMedia;
    _lastEnglish = english;
    _lastAuto = autoEnter;
    const QVariantMap state{{pip_channel::key::playing, playing},
                            {pip_channel::key::hasMedia, hasMedia},
                            {pip_channel::key::autoEnter, autoEnter},
                            {pip_channel::key::labels, labels()}};
    startDetached(sendState(state));
}

QCoro::Task<> PipController::sendState(QVariantMap state) {
    QPointer<PipController> self(this);
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return;
    try {
        auto call = hub->callHost(pip_channel::name, pip_channel::method::setState, state);
        co_await std::move(call);
    } catch (...) {
        // Dropped; the next notification pushes again.
        if (self) self->_lastPlaying.reset();
    }
}

QCoro::Task<QVariant> PipController::onHost(QString method, QVariant argument) {
    QPointer<PipController> self(this);
    if (method == pip_channel::method::onPip) {
        // An argument that is not a real bool counts as "not in the mini window".
        const bool on = argument.typeId() == QMetaType::Bool && argument.toBool();
        if (_inPip != on) {
            _inPip = on;
            notifyChanged();
        }
        // A listener of notifyChanged() may have deleted this object, so self is tested before a
        // member is touched. The resend follows each report of a closed window, even when the flag
        // was false already.
        if (self && !self->_inPip) self->_resendHdr();
        co_return QVariant();
    }
    if (method == pip_channel::method::onControl) {
        QPointer<Player> player = _player;
        bool isInt = false;
        const int code = argument.toInt(&isInt);
        // toInt() also converts a bool (true gives 1), so bools are refused by type before they
        // can pass for a control code.
        if (!player || !isInt || argument.typeId() == QMetaType::Bool) co_return QVariant();
        if (code == pip_channel::control::previous) {
            auto step = player->previous();
            co_await std::move(step);
        } else if (code == pip_channel::control::playPause) {
            auto step = player->toggle();
            co_await std::move(step);
        } else if (code == pip_channel::control::next) {
            auto step = player->next();
            co_await std::move(step);
        }
        co_return QVariant();
    }
    co_return QVariant();
}

// The answer only tells whether entering worked; the flag itself changes through setInPip() or the
// host's "onPip" report.
QCoro::Task<bool> PipController::enter() {
    if (_entry) {
        // The copy lives in the coroutine frame, so setEntryHook() may replace the hook during the
        // wait without destroying the callable whose task is still running.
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
