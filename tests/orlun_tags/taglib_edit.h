#pragma once
// Building test variants of the fixtures straight through TagLib.

#include <QString>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

#include <functional>
#include <string>
#include <vector>

namespace ottest {

using Id3Edit = std::function<void(TagLib::ID3v2::Tag&)>;

// Edits the ID3v2 tag of an MP3 (creating it) or of a WAV file and saves only that tag.
void editMp3Id3(const QString& path, int version, const Id3Edit& edit);
void editWavId3(const QString& path, int version, const Id3Edit& edit);

// Edits the Xiph comment of a FLAC (creating it), Ogg Vorbis or Opus file, chosen by the
// file name's extension, and saves the file.
void editXiph(const QString& path, const std::function<void(TagLib::Ogg::XiphComment&)>& edit);

TagLib::String utf8(const std::string& s);
// A text frame with one value per entry of values.
TagLib::ID3v2::TextIdentificationFrame* textFrame(const char* id,
                                                  const std::vector<std::string>& values,
                                                  TagLib::String::Type encoding);
// A Latin-1 text frame holding exactly these bytes (one character per byte).
TagLib::ID3v2::TextIdentificationFrame* latin1Frame(const char* id, const std::string& bytes);
TagLib::ID3v2::AttachedPictureFrame* apic(TagLib::ID3v2::AttachedPictureFrame::Type type,
                                          const char* mime, const QByteArray& data);
TagLib::ID3v2::UnsynchronizedLyricsFrame* uslt(const std::string& text, const char* language,
                                               const std::string& description,
                                               TagLib::String::Type encoding);
TagLib::FLAC::Picture* flacPicture(TagLib::FLAC::Picture::Type type, const char* mime,
                                   const QByteArray& data);
TagLib::ByteVector bytesOf(const QByteArray& data);

// The ID3v2 tag of a file as TagLib sees it after a save: version, frames of one id.
struct Id3Frame {
    std::string text;  // toString() as UTF-8
    TagLib::String::Type encoding;
};
int mp3Id3Version(const QString& path);  // 0 without a tag
std::vector<Id3Frame> mp3Frames(const QString& path, const char* id);

}  // namespace ottest
