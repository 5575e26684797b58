/*
 * Turns bursts of update requests into at most one send at a time per link. request() marks the
 * state dirty and subscribes to the frame clock; the frame callback starts run(), which asks the
 * maker what to show, compares its key with the last one and awaits the send or the hide action.
 * The link and its running coroutine share the state, so a send can end after the link is gone and
 * still hide what it left lit.
 */
#include "ui/nowplaying/hdr_link.h"

#include <QGuiApplication>
#include <QObject>
#include <algorithm>
#include <vector>

#include "core/async.h"
#include "core/channel_hub.h"
#include "widgets/frame_clock.h"

namespace orlun {

const QString HdrLink::hiddenKey = QString(QChar(0)) + QStringLiteral("hidden");

struct HdrLink::State {
    FrameClock* frames = nullptr;
    Hide hide;
    Make make;
    // Starts as hidden, so an element with nothing to show at first sends no off message. Empty
    // means unknown: it equals no key, so the next run sends whatever the maker answers.
    std::optional<QString> lastKey = hiddenKey;
    bool scheduled = false;
    bool sending = false;
    bool dirty = false;
    bool disposed = false;
    FrameClock::Id frameSub = 0;
    // Owner of the frame subscription.
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
};

namespace {

// Links not disposed, in creation order.
std::vector<std::weak_ptr<void>>& live() {
    static std::vector<std::weak_ptr<void>> links;
    return links;
}

// Takes the action by value: the copy lives in the coroutine frame, so the action's captures
// outlast the wait even if the state goes first.
QCoro::Task<> awaitAction(std::function<QCoro::Task<>()> action) {
    if (action) co_await action();
}

QCoro::Task<> awaitCall(QCoro::Task<QVariant> call) { co_await std::move(call); }

void installResumeListener() {
    static bool installed = false;
    // Without an application object the flag stays unset, and the next link made tries again.
    if (installed || !qGuiApp) return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) HdrLink::resendAll();
                     });
}

}  // namespace

HdrLink::HdrLink(FrameClock& frames, Hide hide, Make make) : _s(std::make_shared<State>()) {
    _s->frames = &frames;
    _s->hide = std::move(hide);
    _s->make = std::move(make);
    live().push_back(std::static_pointer_cast<void>(_s));
    installResumeListener();
}

HdrLink::~HdrLink() { dispose(); }

void HdrLink::request() { requestOf(_s); }

bool HdrLink::shown() const noexcept { return _s->lastKey != hiddenKey; }

bool HdrLink::disposed() const noexcept { return _s->disposed; }

void HdrLink::requestOf(const std::shared_ptr<State>& s) {
    if (s->disposed) return;
    s->dirty = true;
    // While a send is under way the dirty mark is enough: run() sees it at the end and asks for
    // another frame.
    if (s->scheduled || s->sending) return;
    s->scheduled = true;
    // The callback holds the state weakly, so a pending frame does not keep a dropped link alive.
    std::weak_ptr<State> weak = s;
    s->frameSub = s->frames->subscribe(s->anchor.get(), [weak](qint64) {
        auto state = weak.lock();
        if (!state) return;
        // Unsubscribing first makes the subscription one-shot; clearing scheduled lets later
        // requests book a new frame.
        state->frames->unsubscribe(state->frameSub);
        state->frameSub = 0;
        state->scheduled = false;
        startDetached(run(state));
    });
}

QCoro::Task<> HdrLink::run(std::shared_ptr<State> s) {
    if (s->disposed || !s->dirty) co_return;
    s->dirty = false;
    std::optional<HdrSend> send;
    try {
        send = s->make ? s->make() : std::nullopt;
    } catch (...) {
        co_return;
    }
    const QString key = send ? send->key : hiddenKey;
    if (s->lastKey == key) co_return;
    s->sending = true;
    // Recorded before the wait, so shown() already reflects the send in progress.
    s->lastKey = key;
    try {
        if (send) {
            if (send->send) co_await send->send();
        } else if (s->hide) {
            co_await s->hide();
        }
    } catch (...) {
        // After a failure it is unknown what the host shows. Forgetting the key lets the next
        // request send the same description again, but no retry is booked here.
        s->lastKey.reset();
    }
    s->sending = false;
    if (s->disposed) {
        // dispose() left the hiding to this run; an unknown key after a failed send also counts as
        // lit.
        if (s->lastKey != hiddenKey) hideDropped(s);
        co_return;
    }
    if (s->dirty) {
        s->dirty = false;
        requestOf(s);
    }
}

void HdrLink::hideDropped(const std::shared_ptr<State>& s) {
    startDetached(awaitAction(s->hide));
}

void HdrLink::dispose() {
    if (_s->disposed) return;
    _s->disposed = true;
    auto& links = live();
    links.erase(std::remove_if(links.begin(), links.end(),
                               [this](const std::weak_ptr<void>& w) {
                                   auto p = w.lock();
                                   return !p || p.get() == _s.get();
                               }),
                links.end());
    if (_s->scheduled) {
        _s->frames->unsubscribe(_s->frameSub);
        _s->frameSub = 0;
        _s->scheduled = false;
    }
    if (_s->sending) return;  // the run hides when its send ends
    if (_s->lastKey != hiddenKey) hideDropped(_s);
}

void HdrLink::resendAll() {
    // Iterates over a copy, so links made or disposed along the way cannot invalidate the loop.
    const auto links = live();
    for (const auto& w : links) {
        auto p = std::static_pointer_cast<State>(w.lock());
        if (!p || p->disposed) continue;
        p->lastKey.reset();
        requestOf(p);
    }
}

QCoro::Task<> HdrLink::checkSupported(ChannelHub* hub) {
    if (!hub) co_return;
    try {
        co_await hub->callHost(channel, hdr_channel::method::supported);
    } catch (...) {
    }
}

QCoro::Task<> HdrLink::post(ChannelHub* hub, QString method, QVariant argument) {
    if (hub) {
        startDetached(
            awaitCall(hub->callHost(channel, method, std::move(argument))));
    }
    co_return;
}

int HdrLink::liveCount() noexcept { return int(live().size()); }

}  // namespace orlun
