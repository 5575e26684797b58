/*
 * Builds and inspects tagged files through TagLib alone, so that tests can prepare input and check
 * results without the library under test. The editors open a file, hand its tag to a callback and
 * save when the callback returns. The frame and picture builders return new objects meant to be
 * added to a tag or file inside such a callback, which then owns them. The inspectors reopen a
 * saved file and copy out what they find, so their results outlive the TagLib file.
 */
#include "taglib_edit.h"

#include <gtest/gtest.h>

#include <taglib/id3v2header.h>
#include <taglib/flacfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace ottest {

using namespace TagLib;

// Gtest's ASSERT macros return from the function they stand in, so the editors have to return
// void.
void editMp3Id3(const QString& path, int version, const Id3Edit& edit) {
    MPEG::File f(path.toUtf8().constData());
    ASSERT_TRUE(f.isValid());
    edit(*f.ID3v2Tag(true));
    // Any version other than 3 saves as ID3v2.4. StripNone leaves other tags in place, and
    // DoNotDuplicate stops TagLib from copying values between ID3v1 and ID3v2.
    ASSERT_TRUE(f.save(MPEG::File::ID3v2, File::StripNone, version == 3 ? ID3v2::v3 : ID3v2::v4,
                       File::DoNotDuplicate));
}

void editWavId3(const QString& path, int version, const Id3Edit& edit) {
    RIFF::WAV::File f(path.toUtf8().constData());
    ASSERT_TRUE(f.isValid());
    edit(*f.ID3v2Tag());
    ASSERT_TRUE(f.save(RIFF::WAV::File::ID3v2, File::StripNone,
                       version == 3 ? ID3v2::v3 : ID3v2::v4));
}

// The extension test is case-sensitive, and a name ending in neither .flac nor .ogg is opened as
// Opus.
void editXiph(const QString& path, const std::function<void(Ogg::XiphComment&)>& edit) {
    const QByteArray p = path.toUtf8();
    if (path.endsWith(QLatin1String(".flac"))) {
        FLAC::File f(p.constData());
        edit(*f.xiphComment(true));
        ASSERT_TRUE(f.save());
    } else if (path.endsWith(QLatin1String(".ogg"))) {
        Vorbis::File f(p.constData());
        edit(*f.tag());
        ASSERT_TRUE(f.save());
    } else {
        Ogg::Opus::File f(p.constData());
        edit(*f.tag());
        ASSERT_TRUE(f.save());
    }
}

String utf8(const std::string& s) {
    return String(s, String::UTF8);
}

ID3v2::TextIdentificationFrame* textFrame(const char* id, const std::vector<std::string>& values,
                                          String::Type encoding) {
    auto* frame = new ID3v2::TextIdentificationFrame(ByteVector(id), encoding);
    StringList list;
    for (const std::string& v : values) list.append(utf8(v));
    frame->setText(list);
    return frame;
}

ID3v2::TextIdentificationFrame* latin1Frame(const char* id, const std::string& bytes) {
    auto* frame = new ID3v2::TextIdentificationFrame(ByteVector(id), String::Latin1);
    // Reading the bytes as Latin-1 maps each to the character of the same number, so saving as
    // Latin-1 gives the same bytes back.
    frame->setText(String(bytes, String::Latin1));
    return frame;
}

ByteVector bytesOf(const QByteArray& data) {
    return ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}

ID3v2::AttachedPictureFrame* apic(ID3v2::AttachedPictureFrame::Type type, const char* mime,
                                  const QByteArray& data) {
    auto* frame = new ID3v2::AttachedPictureFrame();
    frame->setType(type);
    frame->setMimeType(mime);
    frame->setPicture(bytesOf(data));
    return frame;
}

ID3v2::UnsynchronizedLyricsFrame* uslt(const std::string& text, const char* language,
                                       const std::string& description, String::Type encoding) {
    auto* frame = new ID3v2::UnsynchronizedLyricsFrame(encoding);
    frame->setLanguage(language);
    frame->setDescription(utf8(description));
    // Latin-1 text is taken byte by byte, so "\xe9" works here. The description is read as UTF-8
    // whatever the encoding.
    frame->setText(encoding == String::Latin1 ? String(text, String::Latin1) : utf8(text));
    return frame;
}

FLAC::Picture* flacPicture(FLAC::Picture::Type type, const char* mime, const QByteArray& data) {
    auto* p = new FLAC::Picture();
    p->setType(type);
    p->setMimeType(mime);
    p->setData(bytesOf(data));
    return p;
}

int mp3Id3Version(const QString& path) {
    // The false argument skips reading the audio properties, which are not needed here.
    MPEG::File f(path.toUtf8().constData(), false);
    ID3v2::Tag* tag = f.ID3v2Tag(false);
    return tag ? static_cast<int>(tag->header()->majorVersion()) : 0;
}

std::vector<Id3Frame> mp3Frames(const QString& path, const char* id) {
    MPEG::File f(path.toUtf8().constData(), false);
    std::vector<Id3Frame> out;
    ID3v2::Tag* tag = f.ID3v2Tag(false);
    if (!tag) return out;
    for (ID3v2::Frame* frame : tag->frameList(id)) {
        // Latin-1 is also what a frame of a type not tested below is listed with, since the
        // encoding is then never replaced.
        String::Type enc = String::Latin1;
        if (auto* t = dynamic_cast<ID3v2::TextIdentificationFrame*>(frame)) enc = t->textEncoding();
        if (auto* l = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame*>(frame)) enc = l->textEncoding();
        if (auto* p = dynamic_cast<ID3v2::AttachedPictureFrame*>(frame)) enc = p->textEncoding();
        out.push_back({frame->toString().to8Bit(true), enc});
    }
    return out;
}

}  // namespace ottest
