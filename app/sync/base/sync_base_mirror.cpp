// SyncBase: the lookups the playlist mirror asks for.

#include "sync/base/sync_base.h"

#include "sync/base/base_keys.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"

namespace orlun {

bool SyncBase::holdNewPlaylists() const {
    if (!_stack.started || !_stack.hasStore() || !_stack.hasNode()) return false;
    return _stack.store().localGet(base_keys::kPlaylistHold).has_value() && !_stack.node().book().all().empty();
}

}  // namespace orlun
