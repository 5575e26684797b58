/*
 * Converts the plain string key tables into TagLib's own types and defines the fixed names used
 * beside them. Each table is a function-local static, so the first call builds it, even with
 * several threads calling at once, and later calls return the same object.
 */
#include "taglib_lookup.h"

namespace orlun::ot {

namespace {
// Keeps the order of the source table.
template <typename Name, typename Make>
TaglibTable<Name> convert(const KeyTable& table, Make make) {
    TaglibTable<Name> out;
    for (const auto& [key, name] : table) out.emplace_back(key, make(name));
    return out;
}

TagLib::String latin1(const std::string& s) {
    return TagLib::String(s, TagLib::String::Latin1);
}
}  // namespace

// Exactly four bytes are read from each id whatever its length, so a table entry must not be
// shorter.
const TaglibTable<TagLib::ByteVector>& id3FrameKeys() {
    static const auto table = convert<TagLib::ByteVector>(
        id3FrameIds, [](const std::string& s) { return TagLib::ByteVector(s.data(), 4); });
    return table;
}

const TaglibTable<TagLib::ByteVector>& infoChunkKeys() {
    static const auto table = convert<TagLib::ByteVector>(
        infoChunkIds, [](const std::string& s) { return TagLib::ByteVector(s.data(), 4); });
    return table;
}

const TaglibTable<TagLib::String>& xiphFieldKeys() {
    static const auto table = convert<TagLib::String>(xiphFieldNames, latin1);
    return table;
}

const TaglibTable<TagLib::String>& mp4AtomKeys() {
    static const auto table = convert<TagLib::String>(mp4AtomNames, latin1);
    return table;
}

namespace names {
// Unlike the tables, these are built during static initialization, so initializers of globals in
// other source files must not rely on them.
const TagLib::ByteVector TYER("TYER"), TRCK("TRCK"), TPOS("TPOS"), USLT("USLT"), APIC("APIC");
const TagLib::String TRACKNUMBER("TRACKNUMBER"), TRACKTOTAL("TRACKTOTAL"),
    DISCNUMBER("DISCNUMBER"), DISCTOTAL("DISCTOTAL");
const TagLib::String trkn("trkn"), disk("disk"), covr("covr");
}  // namespace names

}  // namespace orlun::ot
