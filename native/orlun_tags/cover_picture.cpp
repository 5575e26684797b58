/*
 * Extracts one cover image from an audio file. coverPicture picks a reader by extension; each
 * reader opens the file with TagLib, without audio properties, and answers an empty vector at the
 * first thing that is missing. The file object is local to the reader and owns its tags, frames
 * and pictures, so only the ByteVector, which shares ownership of its bytes, may leave it.
 */
#include "cover_picture.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include "audio_format.h"
#include "taglib_lookup.h"

namespace orlun::ot {

namespace {

using namespace TagLib;

// The first picture is kept as a fallback and the first front cover replaces it and ends the
// search. With a back cover, a front cover and another front cover, the second frame wins.
ByteVector pickId3Picture(const ID3v2::Tag* tag) {
    if (!tag) return {};
    const ID3v2::FrameList* frames = id3Frames(*tag, names::APIC);
    if (!frames) return {};
    const ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const ID3v2::Frame* frame : *frames) {
        // A frame can carry the picture id without being parsed as a picture; such frames are
        // passed over.
        const auto* pic = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame);
        if (!pic) continue;
        if (!chosen) chosen = pic;
        if (pic->type() == ID3v2::AttachedPictureFrame::FrontCover) {
            chosen = pic;
            break;
        }
    }
    return chosen ? chosen->picture() : ByteVector();
}

ByteVector fromMpeg(const char* path) {
    MPEG::File file(path, false);
    if (!file.isValid()) return {};
    return pickId3Picture(file.ID3v2Tag(false));
}

ByteVector fromWav(const char* path) {
    RIFF::WAV::File file(path, false);
    // TagLib hands out a tag object for WAV files even when the file has none, so presence is
    // asked separately.
    if (!file.isValid() || !file.hasID3v2Tag()) return {};
    return pickId3Picture(file.ID3v2Tag());
}

ByteVector fromFlac(const char* path) {
    FLAC::File file(path, false);
    if (!file.isValid()) return {};
    // The list holds pointers owned by file; they must not be used after this function returns.
    const List<FLAC::Picture*> pictures = file.pictureList();
    if (pictures.isEmpty()) return {};
    for (const FLAC::Picture* pic : pictures) {
        if (pic->type() == FLAC::Picture::FrontCover) return pic->data();
    }
    return pictures.front()->data();
}

// Serves Vorbis and Opus alike, since both keep their pictures in a Xiph comment. The picture type
// is not looked at here, unlike in fromFlac.
template <typename OggFile>
ByteVector fromOgg(const char* path) {
    OggFile file(path, false);
    if (!file.isValid()) return {};
    Ogg::XiphComment* comment = file.tag();
    if (!comment) return {};
    const List<FLAC::Picture*> pictures = comment->pictureList();
    return pictures.isEmpty() ? ByteVector() : pictures.front()->data();
}

ByteVector fromMp4(const char* path) {
    MP4::File file(path, false);
    if (!file.isValid()) return {};
    const MP4::Tag* tag = file.tag();
    const MP4::Item* item = tag ? mp4Item(*tag, names::covr) : nullptr;
    if (!item) return {};
    const MP4::CoverArtList covers = item->toCoverArtList();
    return covers.isEmpty() ? ByteVector() : covers.front().data();
}

}  // namespace

ByteVector coverPicture(const char* path) {
    // A null path becomes an empty one, which has no extension, so the readers below never receive
    // null.
    const auto format = formatFromPath(path ? path : "");
    if (!format) return {};
    switch (*format) {
    case AudioFormat::mpeg: return fromMpeg(path);
    case AudioFormat::flac: return fromFlac(path);
    case AudioFormat::oggVorbis: return fromOgg<Vorbis::File>(path);
    case AudioFormat::oggOpus: return fromOgg<Ogg::Opus::File>(path);
    case AudioFormat::mp4: return fromMp4(path);
    case AudioFormat::wav: return fromWav(path);
    }
    return {};
}

}  // namespace orlun::ot
