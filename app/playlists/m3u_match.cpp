/*
 * Sorts parsed playlist entries in one pass: each is resolved to a path and looked up in the
 * index, and so ends up in exactly one of the three results.
 */
#include "playlists/m3u_match.h"

#include "playlists/m3u_paths.h"

namespace orlun {

M3uMatch matchM3u(const M3uDocument& document, const QString& baseFolder,
                  const TrackPathIndex& index) {
    M3uMatch out;
    for (const M3uEntry& entry : document.entries) {
        const std::optional<QString> path = resolveEntryPath(entry, baseFolder);
        if (!path) {
            ++out.skippedUrls;
            continue;
        }
        if (std::optional<QString> id = index.lookup(*path)) {
            out.matched.append(*id);
        } else {
            out.unmatched.append(entry.path);
        }
    }
    return out;
}

}  // namespace orlun
