#pragma once
// Audio fingerprints of a file: the audio hash covers only the coded audio (so it survives
// any change of tags), the file hash covers every byte of the file.

#include "fingerprint/track_hashes.h"

#include <QString>

namespace orlun {

// Reads the file at `path` and answers its hashes. Blocking: reads the whole file once,
// plus its non-audio parts (tags, MP4 metadata) a second time; memory stays bounded (one
// 1 MiB buffer). Thread: any (the tag writer and the sync indexing call it in background
// workers). Throws std::filesystem::filesystem_error when the file cannot be opened or read.
TrackHashes hashTrackFileSync(const QString& path);

}  // namespace orlun
