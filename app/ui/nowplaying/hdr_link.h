#pragma once
// HdrLink: one element's sender of extended-brightness requests on the "orlun/hdr" channel.
// The element gives a maker (what should be lit now, or nothing) and a hide action (posts its
// "off" message). Requests are coalesced to one run per frame of the FrameClock; a run sends
// only when the description's key changed; resendAll() makes every live link send again (on
// application resume and when picture-in-picture ends); disposing hides the element.
// Failures of the channel are dropped: on Linux no host handles it, so every call fails and
// nothing changes on screen.
// Thread: main thread. Nothing here throws; a maker that throws skips its run.

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/contracts/hdr_channel.h"

namespace orlun {

class ChannelHub;
class FrameClock;

// What an element wants lit: equal keys are not sent twice.
struct HdrSend {
    QString key;
    std::function<QCoro::Task<>()> send;
};

class HdrLink {
public:
    using Make = std::function<std::optional<HdrSend>()>;
    // Posts the element's off message. Called also after the link's owner went (a send that
    // was under way when the link was disposed), so it must not capture the owner.
    using Hide = std::function<QCoro::Task<>()>;

    static constexpr QLatin1StringView channel = hdr_channel::name;
    // The key of a hidden element: NUL followed by "hidden", equal to no element's key.
    static const QString hiddenKey;

    // Registers the link among the live ones; the first link made installs the listener of
    // application resume. `frames` must outlive the link.
    HdrLink(FrameClock& frames, Hide hide, Make make);
    // Disposes.
    ~HdrLink();
    HdrLink(const HdrLink&) = delete;
    HdrLink& operator=(const HdrLink&) = delete;

    // Asks for an update at the end of the current frame (one run per frame).
    void request();
    // True unless the last key sent is the hidden key (an unknown key counts as shown).
    bool shown() const noexcept;
    void dispose();
    bool disposed() const noexcept;

    // Every live link forgets its last key and requests an update.
    static void resendAll();
    // Asks the host once whether HDR is supported; the answer and failures are ignored.
    static QCoro::Task<> checkSupported(ChannelHub* hub);
    // Calls `method` on "orlun/hdr" without waiting for the host: completes at once, drops
    // any failure. A null hub sends nothing.
    static QCoro::Task<> post(ChannelHub* hub, QString method, QVariant argument = {});
    // Number of live links (tests).
    static int liveCount() noexcept;

private:
    struct State;
    static void requestOf(const std::shared_ptr<State>& state);
    static QCoro::Task<> run(std::shared_ptr<State> state);
    static void hideDropped(const std::shared_ptr<State>& state);
    std::shared_ptr<State> _s;
};

}  // namespace orlun
