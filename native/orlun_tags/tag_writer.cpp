/*
 * Applies a set of text and cover edits to one audio file and saves it in place. writeTags picks
 * the container from the path and hands the request to that format's writer, which opens the file,
 * lets refusal stop it before anything changes, edits TagLib's in-memory tags and saves once at
 * the end. An edit key that is missing leaves its field alone, while a key with empty text removes
 * it. Track and disc numbers are merged with the stored pair first, since an edit may carry just
 * the number or just the total.
 */
#include "tag_writer.h"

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
#include "key_tables.h"
#include "number_pair.h"
#include "read_document.h"
#include "taglib_lookup.h"

namespace orlun::ot {

namespace {

using namespace TagLib;

// Null means the key was not edited, which callers must keep apart from a pointer to an empty
// string, the order to remove the field. The pointer refers into the map, so it is good only while
// edits lives unchanged.
const std::string* editOf(const Edits& edits, const std::string& key) {
    const auto it = edits.find(key);
    return it == edits.end() ? nullptr : &it->second;
}

// The type must be spelled out: TagLib reads a std::string as Latin-1 by default, which would turn
// each byte of a multi-byte character into its own character.
String utf8(const std::string& text) {
    return String(text, String::UTF8);
}

// --- ID3v2 -----------------------------------------------------------------------------

int id3WriteVersion(const ID3v2::Tag* tag) {
    // Keeps 2.3 for a file that already has a filled 2.3 tag; a new, empty or other-version tag is
    // written as 2.4. The caller uses the result for both the frame encodings and the save, and
    // the two have to agree.
    return tag && !tag->isEmpty() && tag->header()->majorVersion() == 3 ? 3 : 4;
}

// ID3v2.3 defines no UTF-8 text encoding, so its frames need UTF-16.
String::Type id3Encoding(int version) {
    return version == 3 ? String::UTF16 : String::UTF8;
}

// Removing first clears every frame of this id, so at most one is left afterwards. The tag takes
// ownership of the new frame, which is why it is not deleted here.
void setId3TextFrame(ID3v2::Tag& tag, const char* id, const std::string& text, int version) {
    tag.removeFrames(id);
    if (text.empty()) return;
    auto* frame = new ID3v2::TextIdentificationFrame(ByteVector(id), id3Encoding(version));
    frame->setText(utf8(text));
    tag.addFrame(frame);
}

// One frame holds both number and total, so the half that was not edited is taken from the stored
// frame. With 3 and 12 stored, editing the number to 5 writes "5/12", and emptying the total
// writes "3".
void writeId3Pair(ID3v2::Tag& tag, const Edits& edits, const char* id, const char* numberKey,
                  const char* totalKey, int version) {
    const std::string* number = editOf(edits, numberKey);
    const std::string* total = editOf(edits, totalKey);
    if (!number && !total) return;
    NumberPair pair;
    // The old value has to be read before setId3TextFrame removes the frame.
    if (const ID3v2::FrameList* frames = id3Frames(tag, id)) {
        pair = splitNumberPair(utf8Of(frames->front()->toString()));
    }
    if (number) pair.number = *number;
    if (total) pair.total = *total;
    std::string text = pair.number;
    if (!pair.total.empty()) {
        // A total alone still needs something before the slash: no number and total 12 gives
        // "0/12". With both halves empty the text stays empty and the frame is removed.
        text = (pair.number.empty() ? "0" : pair.number) + "/" + pair.total;
    }
    setId3TextFrame(tag, id, text, version);
}

// The first lyrics frame passes its language and description on to the new one. They are copied
// out before removeFrames, which deletes the frames that old points into. Lyrics frames after the
// first go as well, so one is left at most.
void writeId3Lyrics(ID3v2::Tag& tag, const std::string& text, int version) {
    ByteVector language("XXX");
    String description;
    if (const ID3v2::FrameList* frames = id3Frames(tag, "USLT")) {
        if (const auto* old = dynamic_cast<const ID3v2::UnsynchronizedLyricsFrame*>(frames->front())) {
            language = old->language();
            description = old->description();
        }
    }
    tag.removeFrames("USLT");
    if (text.empty()) return;
    auto* frame = new ID3v2::UnsynchronizedLyricsFrame(id3Encoding(version));
    // The language field of this frame is exactly three bytes long, so a stored code of another
    // size falls back to "XXX".
    frame->setLanguage(language.size() == 3 ? language : ByteVector("XXX"));
    frame->setDescription(description);
    frame->setText(utf8(text));
    tag.addFrame(frame);
}

void writeId3Fields(ID3v2::Tag& tag, const Edits& edits, int version) {
    for (const auto& [key, id] : id3FrameIds) {
        const std::string* value = editOf(edits, key);
        if (!value) continue;
        // An old TYER frame would otherwise stay beside the new year, or survive when the year is
        // emptied. It goes before the table's frame is set, so it cannot take the new value with
        // it.
        if (key == "year") tag.removeFrames("TYER");
        setId3TextFrame(tag, id.c_str(), *value, version);
    }
    writeId3Pair(tag, edits, "TRCK", "track", "tracktotal", version);
    writeId3Pair(tag, edits, "TPOS", "disc", "disctotal", version);
    if (const std::string* lyrics = editOf(edits, "lyrics")) writeId3Lyrics(tag, *lyrics, version);
}

// A mode other than 0 that carries no usable picture ends after the removal, leaving the file
// without a cover. Past setsPicture the length is above zero, so the cast to unsigned keeps its
// value, and the ByteVector copies the bytes.
void writeId3Cover(ID3v2::Tag& tag, const CoverEdit& cover, int version) {
    if (cover.mode == 0) return;
    tag.removeFrames("APIC");
    if (!cover.setsPicture()) return;
    auto* frame = new ID3v2::AttachedPictureFrame();
    frame->setTextEncoding(id3Encoding(version));
    frame->setMimeType(cover.mime ? String(cover.mime, String::UTF8) : String("image/jpeg"));
    frame->setType(ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(ByteVector(reinterpret_cast<const char*>(cover.bytes),
                                 static_cast<unsigned int>(cover.length)));
    tag.addFrame(frame);
}

// --- RIFF INFO ---------------------------------------------------------------------------

void setInfoChunk(RIFF::Info::Tag& info, const char* chunk, const std::string& bytes) {
    if (bytes.empty()) {
        info.removeField(chunk);
    } else {
        // Each byte one character; the raw string handler renders exactly these bytes.
        info.setFieldText(chunk, String(bytes, String::Latin1));
    }
}

// Takes the raw byte edits, not the UTF-8 text ones: a key edited only in the text map leaves its
// INFO chunk as it was.
void writeInfoFields(RIFF::Info::Tag& info, const Edits& raw) {
    for (const auto& [key, chunk] : infoChunkIds) {
        const std::string* value = editOf(raw, key);
        if (!value) continue;
        setInfoChunk(info, chunk.c_str(), *value);
        // ITRK follows the track edit along with the table's chunk, so a change or a removal
        // reaches both.
        if (key == "track") setInfoChunk(info, "ITRK", *value);
    }
}

// --- Xiph comments -----------------------------------------------------------------------

void setXiphField(Ogg::XiphComment& comment, const std::string& name, const std::string& text) {
    const String field(name, String::Latin1);
    comment.removeFields(field);
    if (!text.empty()) comment.addField(field, utf8(text), true);
}

// The number field may itself hold a pair, so it is split first; a separate total field then
// overrides that half, and the edits override both. TRACKNUMBER "3/12" with the number edited to 4
// ends as TRACKNUMBER "4" and TRACKTOTAL "12", so the total is not lost.
void writeXiphPair(Ogg::XiphComment& comment, const Edits& edits, const char* numberField,
                   const char* totalField, const char* numberKey, const char* totalKey) {
    const std::string* number = editOf(edits, numberKey);
    const std::string* total = editOf(edits, totalKey);
    if (!number && !total) return;
    NumberPair pair;
    if (const StringList* values = xiphValues(comment, numberField)) {
        pair = splitNumberPair(utf8Of(values->front()));
    }
    if (const StringList* values = xiphValues(comment, totalField)) {
        pair.total = utf8Of(values->front());
    }
    if (number) pair.number = *number;
    if (total) pair.total = *total;
    setXiphField(comment, numberField, pair.number);
    setXiphField(comment, totalField, pair.total);
}

void writeXiphFields(Ogg::XiphComment& comment, const Edits& edits) {
    for (const auto& [key, name] : xiphFieldNames) {
        if (const std::string* value = editOf(edits, key)) setXiphField(comment, name, *value);
    }
    writeXiphPair(comment, edits, "TRACKNUMBER", "TRACKTOTAL", "track", "tracktotal");
    writeXiphPair(comment, edits, "DISCNUMBER", "DISCTOTAL", "disc", "disctotal");
}

// The caller must hand the picture to addPicture, which takes ownership. Call it only after
// setsPicture, as the bytes and length are used unchecked.
FLAC::Picture* makeFlacPicture(const CoverEdit& cover) {
    auto* picture = new FLAC::Picture();
    picture->setType(FLAC::Picture::FrontCover);
    picture->setMimeType(cover.mime ? String(cover.mime, String::UTF8) : String("image/jpeg"));
    picture->setData(ByteVector(reinterpret_cast<const char*>(cover.bytes),
                                static_cast<unsigned int>(cover.length)));
    return picture;
}

// --- MP4 ---------------------------------------------------------------------------------

void writeMp4Pair(MP4::Tag& tag, const Edits& edits, const char* atom, const char* numberKey,
                  const char* totalKey) {
    const std::string* number = editOf(edits, numberKey);
    const std::string* total = editOf(edits, totalKey);
    if (!number && !total) return;
    MP4::Item::IntPair pair{0, 0};
    if (tag.contains(atom)) pair = tag.item(atom).toIntPair();
    if (number) pair.first = leadingInt(*number);
    if (total) pair.second = leadingInt(*total);
    if (pair.first != 0 || pair.second != 0) {
        tag.setItem(atom, MP4::Item(pair.first, pair.second));
    } else {
        tag.removeItem(atom);
    }
}

void writeMp4Fields(MP4::Tag& tag, const Edits& edits) {
    for (const auto& [key, atom] : mp4AtomNames) {
        const std::string* value = editOf(edits, key);
        if (!value) continue;
        const String name(atom, String::Latin1);
        if (value->empty()) {
            tag.removeItem(name);
        } else {
            // Setting the item replaces the whole atom, so several stored values become this one.
            tag.setItem(name, MP4::Item(StringList(utf8(*value))));
        }
    }
    writeMp4Pair(tag, edits, "trkn", "track", "tracktotal");
    writeMp4Pair(tag, edits, "disk", "disc", "disctotal");
}

void writeMp4Cover(MP4::Tag& tag, const CoverEdit& cover) {
    if (cover.mode == 0) return;
    tag.removeItem("covr");
    if (!cover.setsPicture()) return;
    // "image/png" gives PNG; a null type, or one without a lower-case "png", is stored as JPEG.
    const bool png = cover.mime && std::string_view(cover.mime).find("png") != std::string_view::npos;
    MP4::CoverArtList covers;
    covers.append(MP4::CoverArt(png ? MP4::CoverArt::PNG : MP4::CoverArt::JPEG,
                                ByteVector(reinterpret_cast<const char*>(cover.bytes),
                                           static_cast<unsigned int>(cover.length))));
    tag.setItem("covr", MP4::Item(covers));
}

// --- Per format --------------------------------------------------------------------------

// Refuses files that are invalid, hold no audio, lack the tag to edit (hasTag false) or
// cannot be written. Empty when accepted.
std::string refusal(const File& file, bool hasTag = true) {
    // Properties are asked for only on a valid file. Either a length or a sample rate is enough to
    // count as audio, so a clip that rounds to 0 ms at 44100 Hz still passes.
    const AudioProperties* props = file.isValid() ? file.audioProperties() : nullptr;
    if (!props || (props->lengthInMilliseconds() <= 0 && props->sampleRate() <= 0) || !hasTag) {
        return errorAnswer("open");
    }
    if (file.readOnly()) return errorAnswer("readonly");
    return {};
}

std::string saved(bool ok) {
    return ok ? std::string("{\"ok\":true}") : errorAnswer("save");
}

// The tag is created when missing, so it can be dereferenced, and a created one is empty and gets
// version 4. The save touches just the ID3v2 tag: StripNone leaves other tags in the file, and
// DoNotDuplicate stops TagLib from copying values between ID3v1 and ID3v2.
std::string writeMpeg(const WriteRequest& r) {
    MPEG::File file(r.path, true, AudioProperties::Fast);
    if (std::string refused = refusal(file); !refused.empty()) return refused;
    ID3v2::Tag* tag = file.ID3v2Tag(true);
    const int version = id3WriteVersion(tag);
    writeId3Fields(*tag, r.text, version);
    writeId3Cover(*tag, r.cover, version);
    return saved(file.save(MPEG::File::ID3v2, File::StripNone,
                           version == 3 ? ID3v2::v3 : ID3v2::v4, File::DoNotDuplicate));
}

// A WAV can carry two tags, and both are updated here: ID3v2 from the text edits and cover, INFO
// from the raw bytes. The version comes from the tag only if the file really had one on opening.
std::string writeWav(const WriteRequest& r) {
    RIFF::WAV::File file(r.path, true, AudioProperties::Fast);
    if (std::string refused = refusal(file); !refused.empty()) return refused;
    ID3v2::Tag* tag = file.ID3v2Tag();
    const int version = file.hasID3v2Tag() ? id3WriteVersion(tag) : 4;
    if (tag) {
        writeId3Fields(*tag, r.text, version);
        writeId3Cover(*tag, r.cover, version);
    }
    if (RIFF::Info::Tag* info = file.InfoTag()) writeInfoFields(*info, r.raw);
    return saved(file.save(RIFF::WAV::File::AllTags, File::StripNone,
                           version == 3 ? ID3v2::v3 : ID3v2::v4));
}

std::string writeFlac(const WriteRequest& r) {
    FLAC::File file(r.path, true, AudioProperties::Fast);
    if (std::string refused = refusal(file); !refused.empty()) return refused;
    writeXiphFields(*file.xiphComment(true), r.text);
    // FLAC keeps its pictures in blocks of their own, so they are changed on the file, not on the
    // comment as in writeOgg.
    if (r.cover.mode != 0) file.removePictures();
    if (r.cover.setsPicture()) file.addPicture(makeFlacPicture(r.cover));
    return saved(file.save());
}

// Shared by Vorbis and Opus. The comment pointer stays null for an invalid file, and refusal turns
// that into an answer before it is dereferenced.
template <typename OggFile>
std::string writeOgg(const WriteRequest& r) {
    OggFile file(r.path, true, AudioProperties::Fast);
    Ogg::XiphComment* comment = file.isValid() ? file.tag() : nullptr;
    if (std::string refused = refusal(file, comment != nullptr); !refused.empty()) return refused;
    writeXiphFields(*comment, r.text);
    if (r.cover.mode != 0) comment->removeAllPictures();
    if (r.cover.setsPicture()) comment->addPicture(makeFlacPicture(r.cover));
    return saved(file.save());
}

// As in writeOgg, the tag is fetched only from a valid file and a null one is refused before use.
std::string writeMp4(const WriteRequest& r) {
    MP4::File file(r.path, true, AudioProperties::Fast);
    MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (std::string refused = refusal(file, tag != nullptr); !refused.empty()) return refused;
    writeMp4Fields(*tag, r.text);
    writeMp4Cover(*tag, r.cover);
    return saved(file.save());
}

}  // namespace

std::string writeTags(const WriteRequest& request) {
    const auto format = formatFromPath(request.path ? request.path : "");
    if (!format) return errorAnswer("format");
    switch (*format) {
    case AudioFormat::mpeg: return writeMpeg(request);
    case AudioFormat::flac: return writeFlac(request);
    case AudioFormat::oggVorbis: return writeOgg<Vorbis::File>(request);
    case AudioFormat::oggOpus: return writeOgg<Ogg::Opus::File>(request);
    case AudioFormat::mp4: return writeMp4(request);
    case AudioFormat::wav: return writeWav(request);
    }
    // Reached only by a format value that has no case above; a new AudioFormat needs its own
    // writer there.
    return errorAnswer("format");
}

}  // namespace orlun::ot
