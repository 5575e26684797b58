/*
 * Holds the constant maps from field keys to the names each container uses. The key sets differ:
 * only infoChunkIds has "track", and id3FrameIds has no "lyrics".
 */
#include "key_tables.h"

namespace orlun::ot {

const KeyTable id3FrameIds{
    {"album", "TALB"},    {"albumartist", "TPE2"}, {"artist", "TPE1"}, {"composer", "TCOM"},
    {"genre", "TCON"},    {"title", "TIT2"},       {"year", "TDRC"},
};

const KeyTable xiphFieldNames{
    {"album", "ALBUM"},   {"albumartist", "ALBUMARTIST"}, {"artist", "ARTIST"},
    {"composer", "COMPOSER"}, {"genre", "GENRE"},         {"lyrics", "LYRICS"},
    {"title", "TITLE"},   {"year", "DATE"},
};

// The literals are split after \xA9 because a hex escape takes in every hex digit that follows: in
// "\xA9alb" the a would become part of the escape.
const KeyTable mp4AtomNames{
    {"album", "\xA9" "alb"},  {"albumartist", "aART"},   {"artist", "\xA9" "ART"},
    {"composer", "\xA9" "wrt"}, {"genre", "\xA9" "gen"}, {"lyrics", "\xA9" "lyr"},
    {"title", "\xA9" "nam"},  {"year", "\xA9" "day"},
};

const KeyTable infoChunkIds{
    {"album", "IPRD"}, {"artist", "IART"}, {"composer", "IMUS"}, {"genre", "IGNR"},
    {"title", "INAM"}, {"track", "IPRT"},  {"year", "ICRD"},
};

}  // namespace orlun::ot
