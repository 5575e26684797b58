#pragma once
// The node's plug-in routes: asynchronous handlers tried in order for every request of a
// paired peer that no built-in endpoint took; the first that answers true has replied.
// Other components add theirs (the file transfer appends, the desktop puts an observer
// first) and remove them by the handle they got.
//
// Thread: the main loop.

#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class HttpRequest;
struct Peer;

class RouteList {
public:
    using Route = std::function<QCoro::Task<bool>(HttpRequest& request, const Peer& peer)>;
    using Handle = quint64;

    Handle append(Route route) { return insert(_routes.size(), std::move(route)); }
    Handle prepend(Route route) { return insert(0, std::move(route)); }
    Handle insert(size_t position, Route route) {
        const Handle h = ++_next;
        position = std::min(position, _routes.size());
        _routes.insert(_routes.begin() + qsizetype(position), {h, std::move(route)});
        return h;
    }
    // Removes the route; unknown handles are ignored.
    void remove(Handle handle) {
        std::erase_if(_routes, [handle](const auto& r) { return r.first == handle; });
    }
    size_t size() const noexcept { return _routes.size(); }
    // A copy in trial order, so routes may be added or removed while a request runs.
    std::vector<Route> snapshot() const {
        std::vector<Route> out;
        for (const auto& r : _routes) out.push_back(r.second);
        return out;
    }

private:
    std::vector<std::pair<Handle, Route>> _routes;
    Handle _next = 0;
};

}  // namespace orlun
