#pragma once
// Small look-ups into TagLib's containers that never insert, and the key tables in TagLib's
// own types, built once so that a read allocates nothing to look a field up.

#include <string>
#include <utility>
#include <vector>

#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/xiphcomment.h>

#include "key_tables.h"

namespace orlun::ot {

// (field key, container name) in the table's key order.
template <typename Name>
using TaglibTable = std::vector<std::pair<std::string, Name>>;

// The tables with ID3v2 frame ids as byte vectors and Xiph and MP4 names as TagLib strings
// (MP4 atom bytes read as Latin-1). Built on first use; read-only afterwards. Any thread.
const TaglibTable<TagLib::ByteVector>& id3FrameKeys();
const TaglibTable<TagLib::ByteVector>& infoChunkKeys();
const TaglibTable<TagLib::String>& xiphFieldKeys();
const TaglibTable<TagLib::String>& mp4AtomKeys();

// The frames of one id in the tag, or null when there are none.
inline const TagLib::ID3v2::FrameList* id3Frames(const TagLib::ID3v2::Tag& tag,
                                                 const TagLib::ByteVector& id) {
    const auto& map = tag.frameListMap();
    const auto it = map.find(id);
    if (it == map.end() || it->second.isEmpty()) return nullptr;
    return &it->second;
}

// The values of one Xiph comment field (names compared exactly), or null when it has none.
inline const TagLib::StringList* xiphValues(const TagLib::Ogg::XiphComment& comment,
                                            const TagLib::String& name) {
    const auto& map = comment.fieldListMap();
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty()) return nullptr;
    return &it->second;
}

// The item of one MP4 atom, or null when the tag has none.
inline const TagLib::MP4::Item* mp4Item(const TagLib::MP4::Tag& tag, const TagLib::String& name) {
    const auto& map = tag.itemMap();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

// Names used by the dedicated steps (number pairs, lyrics, pictures, year fallback).
namespace names {
extern const TagLib::ByteVector TYER, TRCK, TPOS, USLT, APIC;
extern const TagLib::String TRACKNUMBER, TRACKTOTAL, DISCNUMBER, DISCTOTAL;
extern const TagLib::String trkn, disk, covr;
}  // namespace names

}  // namespace orlun::ot
