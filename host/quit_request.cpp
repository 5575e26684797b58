#include "quit_request.h"

#include <QCoreApplication>

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/contracts/win_channel.h"

namespace orlun {

namespace {

// Set on the hub once the App was asked, so that a second request ends the loop at once.
constexpr const char* kQuitAsked = "orlunQuitAsked";

QCoro::Task<> askApp(ChannelHub* hub) {
    bool taken = false;
    try {
        auto asking = hub->callApp(win_channel::name, win_channel::app::quit);
        taken = (co_await std::move(asking)).toBool();
    } catch (...) {
        taken = false;
    }
    if (!taken) QCoreApplication::quit();
}

}  // namespace

void requestQuit(ChannelHub* hub) {
    if (!hub || hub->property(kQuitAsked).toBool()) {
        QCoreApplication::quit();
        return;
    }
    hub->setProperty(kQuitAsked, true);
    startDetached(askApp(hub));
}

}  // namespace orlun
