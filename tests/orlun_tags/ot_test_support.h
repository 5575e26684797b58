#pragma once
// Helpers for the tag library's tests: calling the four functions with owned results, copies
// of the fixtures in a temporary folder, and direct byte edits of test files.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ottest {

using Edit = std::pair<std::string, std::optional<std::string>>;  // nullopt: null pointer

struct Cover {
    int mode = 0;
    QByteArray bytes;
    const char* mime = nullptr;
    bool nullBytes = false;  // pass a null pointer for the bytes
};

// ot_read's answer as text (released with ot_free).
std::string readAnswer(const QString& path);
std::string readAnswer(const char* path);

// ot_write with the given edits; the answer as text.
std::string write(const QString& path, const std::vector<Edit>& text, const Cover& cover = {},
                  const std::vector<Edit>& raw = {});

// ot_picture's bytes; nullopt when it answered 0 (then the slot must be null too).
std::optional<QByteArray> picture(const QString& path);

// The fields member of a read answer as compact JSON ({} when absent).
std::string fieldsOf(const std::string& answer);

QString fixture(const QString& name);
// Copies fixture `name` into dir as `as` (default: the same name) and answers the new path.
QString copyFixture(const QTemporaryDir& dir, const QString& name, const QString& as = {});

QByteArray fileBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

// Appends a chunk (id, data, pad byte) to a RIFF file and fixes the RIFF size.
void appendRiffChunk(const QString& path, const QByteArray& id, const QByteArray& data);
// An INFO list body: "INFO" followed by NUL-terminated sub-chunks.
QByteArray infoList(const std::vector<std::pair<QByteArray, QByteArray>>& chunks);
// The data of the first sub-chunk `id` inside any LIST/INFO chunk of a RIFF file (without
// its padding and trailing NULs); nullopt when absent.
std::optional<QByteArray> infoChunk(const QString& path, const QByteArray& id);

// Replaces the Vorbis comment block of a FLAC file by one holding exactly these entries.
void replaceFlacComments(const QString& path, const std::vector<std::string>& entries);

// A small PNG-like and JPEG-like payload (their bytes are only carried, never decoded).
QByteArray fakePng(int size = 300, char fill = 'p');
QByteArray fakeJpeg(int size = 200, char fill = 'j');

}  // namespace ottest
