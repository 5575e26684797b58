/*
 * Reads a file's tags into a ReadDocument and answers its JSON. readTags picks a reader by
 * extension; the reader opens the file with TagLib, without audio properties, answers the "open"
 * failure if it is not valid, and otherwise fills the document and renders it. Helpers for ID3v2,
 * Xiph, MP4 and INFO tags are shared between the containers. For WAV files the INFO string handler
 * must be installed before the file is opened, as ot_read does, because INFO texts are recorded as
 * raw bytes.
 */
#include "tag_reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include "answer.h"
#include "audio_format.h"
#include "number_pair.h"
#include "read_document.h"
#include "taglib_lookup.h"

namespace orlun::ot {

namespace {

using namespace TagLib;

// Parts that come out empty are dropped by setField: "3/12" sets both keys, while "3" sets only
// the number.
void setPair(ReadDocument& doc, const std::string& text, const char* numberKey,
             const char* totalKey) {
    NumberPair pair = splitNumberPair(text);
    doc.setField(numberKey, std::move(pair.number));
    doc.setField(totalKey, std::move(pair.total));
}

void readId3Fields(ReadDocument& doc, const ID3v2::Tag* tag) {
    // TagLib gives MPEG and WAV files an empty tag when they have none.
    if (!tag || tag->isEmpty()) return;
    for (const auto& [key, id] : id3FrameKeys()) {
        const ID3v2::FrameList* frames = id3Frames(*tag, id);
        // The older year frame is consulted only when the file has no frame of the newer kind, not
        // when that frame is empty.
        if (!frames && key == "year") frames = id3Frames(*tag, names::TYER);
        if (!frames) continue;
        // Only the first frame of an id counts. front() relies on a non-null list never being
        // empty, here and in the lookups below.
        const auto* text = dynamic_cast<const ID3v2::TextIdentificationFrame*>(frames->front());
        if (!text) continue;
        // toString() joins several values with a blank; one value is taken as it stands.
        const StringList values = text->fieldList();
        // For a frame stored as Latin-1 each character is one stored byte, so setField can record
        // the bytes as hexadecimal beside the text. With several values that form covers the
        // joined text, blanks included.
        const bool latin1 = text->textEncoding() == String::Latin1;
        if (values.size() == 1) {
            doc.setField(key, values.front(), latin1);
        } else {
            doc.setField(key, text->toString(), latin1);
        }
    }
    if (const ID3v2::FrameList* frames = id3Frames(*tag, names::TRCK)) {
        // toString() is virtual in the frame base class, so no cast to a text frame is needed
        // here.
        setPair(doc, utf8Of(frames->front()->toString()), "track", "tracktotal");
    }
    if (const ID3v2::FrameList* frames = id3Frames(*tag, names::TPOS)) {
        setPair(doc, utf8Of(frames->front()->toString()), "disc", "disctotal");
    }
    if (const ID3v2::FrameList* frames = id3Frames(*tag, names::USLT)) {
        const auto* lyrics = dynamic_cast<const ID3v2::UnsynchronizedLyricsFrame*>(frames->front());
        if (lyrics) doc.setField("lyrics", lyrics->text(), lyrics->textEncoding() == String::Latin1);
    }
}

void listId3Pictures(ReadDocument& doc, const ID3v2::Tag* tag) {
    if (!tag || tag->isEmpty()) return;
    const ID3v2::FrameList* frames = id3Frames(*tag, names::APIC);
    if (!frames) return;
    for (const ID3v2::Frame* frame : *frames) {
        const auto* pic = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame);
        // Only the MIME type and the size are listed; the bytes themselves are fetched through
        // coverPicture.
        if (pic) doc.pics.push_back({utf8Of(pic->mimeType()), pic->picture().size()});
    }
}

// 0 without a tag or with an empty one; 3 for an ID3v2.3 header, else 4.
int id3ReadVersion(const ID3v2::Tag* tag) {
    if (!tag || tag->isEmpty()) return 0;
    return tag->header()->majorVersion() == 3 ? 3 : 4;
}

// The number field may hold both parts, but a separate total field overrides the second: "3/12"
// with a total field of "10" gives 3 and 10. The separate total is taken as it stands, neither
// split nor trimmed.
void readXiphPair(ReadDocument& doc, const Ogg::XiphComment& comment, const String& numberField,
                  const String& totalField, const char* numberKey, const char* totalKey) {
    NumberPair pair;
    if (const StringList* values = xiphValues(comment, numberField)) {
        pair = splitNumberPair(utf8Of(values->front()));
    }
    if (const StringList* values = xiphValues(comment, totalField)) {
        pair.total = utf8Of(values->front());
    }
    doc.setField(numberKey, std::move(pair.number));
    doc.setField(totalKey, std::move(pair.total));
}

void readXiphFields(ReadDocument& doc, const Ogg::XiphComment* comment) {
    if (!comment) return;
    for (const auto& [key, name] : xiphFieldKeys()) {
        if (const StringList* values = xiphValues(*comment, name)) {
            // A Xiph field may occur several times; the first value is reported. Its text is UTF-8
            // by definition, so no single-byte form is recorded.
            doc.setField(key, values->front(), false);
        }
    }
    readXiphPair(doc, *comment, names::TRACKNUMBER, names::TRACKTOTAL, "track", "tracktotal");
    readXiphPair(doc, *comment, names::DISCNUMBER, names::DISCTOTAL, "disc", "disctotal");
}

// Takes pictures from a FLAC file or from an Ogg comment; the pointers stay owned by those and are
// only read here.
void listXiphPictures(ReadDocument& doc, List<FLAC::Picture*> pictures) {
    for (const FLAC::Picture* pic : pictures) {
        doc.pics.push_back({utf8Of(pic->mimeType()), pic->data().size()});
    }
}

void readMp4IntPair(ReadDocument& doc, const MP4::Tag& tag, const String& atom,
                    const char* numberKey, const char* totalKey) {
    const MP4::Item* item = mp4Item(tag, atom);
    if (!item) return;
    const MP4::Item::IntPair pair = item->toIntPair();
    // MP4 stores integers, with 0 for a number that is not given, so a pair of 3 and 0 sets
    // "track" and leaves "tracktotal" out.
    if (pair.first > 0) doc.setField(numberKey, std::to_string(pair.first));
    if (pair.second > 0) doc.setField(totalKey, std::to_string(pair.second));
}

void readMp4Fields(ReadDocument& doc, const MP4::Tag* tag) {
    if (!tag) return;
    for (const auto& [key, atom] : mp4AtomKeys()) {
        const MP4::Item* item = mp4Item(*tag, atom);
        if (!item) continue;
        const StringList values = item->toStringList();
        if (!values.isEmpty()) doc.setField(key, values.front(), false);
    }
    readMp4IntPair(doc, *tag, names::trkn, "track", "tracktotal");
    readMp4IntPair(doc, *tag, names::disk, "disc", "disctotal");
    if (const MP4::Item* item = mp4Item(*tag, names::covr)) {
        const MP4::CoverArtList covers = item->toCoverArtList();
        for (const MP4::CoverArt& cover : covers) {
            // The MIME type is derived from the stored format flag, and everything not marked as
            // PNG is listed as JPEG.
            doc.pics.push_back({cover.format() == MP4::CoverArt::PNG ? "image/png" : "image/jpeg",
                                cover.data().size()});
        }
    }
}

void readInfoFields(ReadDocument& doc, const RIFF::Info::Tag* info) {
    if (!info) return;
    for (const auto& [key, chunk] : infoChunkKeys()) {
        // Fields already found in the ID3v2 tag win, so INFO only fills the gaps; readWav must
        // therefore read ID3v2 first. As empty texts are never stored, an empty ID3v2 frame does
        // not hide the INFO value.
        if (doc.has(key)) continue;
        // The latin1 flag is true because the installed handler makes one character of each chunk
        // byte, so the hexadecimal gives the stored bytes. A missing chunk yields an empty text
        // and sets nothing.
        doc.setField(key, info->fieldText(chunk), true);
    }
}

std::string readMpeg(const char* path, ReadDocument& doc) {
    MPEG::File file(path, false);
    if (!file.isValid()) return errorAnswer("open");
    // With false TagLib does not create a tag for a file that has none, and the helpers accept
    // null.
    const ID3v2::Tag* tag = file.ID3v2Tag(false);
    doc.id3Version = id3ReadVersion(tag);
    readId3Fields(doc, tag);
    listId3Pictures(doc, tag);
    return doc.render();
}

std::string readWav(const char* path, ReadDocument& doc) {
    RIFF::WAV::File file(path, false);
    if (!file.isValid()) return errorAnswer("open");
    const ID3v2::Tag* tag = file.ID3v2Tag();
    // The tag object exists even without an ID3v2 chunk, so its presence has to be asked of the
    // file; without a chunk the version stays 0 and is not reported.
    if (file.hasID3v2Tag()) {
        // Unlike MPEG, an ID3v2 chunk without frames still reports version 4.
        doc.id3Version = (!tag || tag->isEmpty()) ? 4 : id3ReadVersion(tag);
    }
    readId3Fields(doc, tag);
    listId3Pictures(doc, tag);
    if (file.hasInfoTag()) {
        // Reports that the file has an INFO list, even if ID3v2 already supplied every field or
        // the list adds none.
        doc.info = true;
        readInfoFields(doc, file.InfoTag());
    }
    return doc.render();
}

std::string readFlac(const char* path, ReadDocument& doc) {
    FLAC::File file(path, false);
    if (!file.isValid()) return errorAnswer("open");
    // Null when the file has no Xiph comment; readXiphFields then adds nothing. The pictures come
    // from FLAC's own picture blocks, so they are listed either way.
    readXiphFields(doc, file.xiphComment(false));
    listXiphPictures(doc, file.pictureList());
    return doc.render();
}

// Vorbis and Opus files differ only in the TagLib class; their pictures sit inside the comment, so
// without one there are none to list.
template <typename OggFile>
std::string readOgg(const char* path, ReadDocument& doc) {
    OggFile file(path, false);
    if (!file.isValid()) return errorAnswer("open");
    Ogg::XiphComment* comment = file.tag();
    readXiphFields(doc, comment);
    if (comment) listXiphPictures(doc, comment->pictureList());
    return doc.render();
}

std::string readMp4(const char* path, ReadDocument& doc) {
    MP4::File file(path, false);
    if (!file.isValid()) return errorAnswer("open");
    readMp4Fields(doc, file.tag());
    return doc.render();
}

}  // namespace

std::string readTags(const char* path) {
    // A null path is treated as empty and ends in the "format" failure, so the readers can pass
    // path on to TagLib unchecked.
    const auto format = formatFromPath(path ? path : "");
    if (!format) return errorAnswer("format");
    ReadDocument doc;
    // Set before the readers run because they render the document themselves. When a reader fails,
    // the document is discarded and only the error answer is returned.
    doc.format = formatName(*format);
    switch (*format) {
    case AudioFormat::mpeg: return readMpeg(path, doc);
    case AudioFormat::flac: return readFlac(path, doc);
    case AudioFormat::oggVorbis: return readOgg<Vorbis::File>(path, doc);
    case AudioFormat::oggOpus: return readOgg<Ogg::Opus::File>(path, doc);
    case AudioFormat::mp4: return readMp4(path, doc);
    case AudioFormat::wav: return readWav(path, doc);
    }
    return errorAnswer("format");
}

}  // namespace orlun::ot
