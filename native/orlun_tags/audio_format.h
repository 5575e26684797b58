#pragma once
// The container of an audio file, chosen from its path alone.

#include <optional>
#include <string_view>

namespace orlun::ot {

enum class AudioFormat { mpeg, flac, oggVorbis, oggOpus, mp4, wav };

// The format of the extension after the path's last "." (searched over the whole path, also
// across "/"), ASCII letters lower-cased; none for an unknown extension or no dot. Any thread.
std::optional<AudioFormat> formatFromPath(std::string_view path) noexcept;

// The "format" member of a read answer: "mp3", "flac", "ogg", "opus", "m4a" or "wav".
const char* formatName(AudioFormat format) noexcept;

}  // namespace orlun::ot
