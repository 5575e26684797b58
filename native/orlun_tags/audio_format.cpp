/*
 * Maps a path's extension to a format, and a format to the one name used in answers. Several
 * extensions share a format, so the name need not match the file's own extension: a path ending in
 * .oga is reported as "ogg" and one ending in .m4b as "m4a".
 */
#include "audio_format.h"

#include <string>

namespace orlun::ot {

std::optional<AudioFormat> formatFromPath(std::string_view path) noexcept {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view ext = path.substr(dot + 1);
    // The longest known extensions have four letters. This check also keeps the loop below within
    // lower, so a longer extension needs both numbers raised.
    if (ext.size() > 4) return std::nullopt;
    char lower[5] = {};
    for (size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view e(lower, ext.size());
    if (e == "mp3") return AudioFormat::mpeg;
    if (e == "flac") return AudioFormat::flac;
    if (e == "ogg" || e == "oga") return AudioFormat::oggVorbis;
    if (e == "opus") return AudioFormat::oggOpus;
    if (e == "m4a" || e == "mp4" || e == "m4b") return AudioFormat::mp4;
    if (e == "wav") return AudioFormat::wav;
    return std::nullopt;
}

const char* formatName(AudioFormat format) noexcept {
    switch (format) {
    case AudioFormat::mpeg: return "mp3";
    case AudioFormat::flac: return "flac";
    case AudioFormat::oggVorbis: return "ogg";
    case AudioFormat::oggOpus: return "opus";
    case AudioFormat::mp4: return "m4a";
    case AudioFormat::wav: return "wav";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

}  // namespace orlun::ot
