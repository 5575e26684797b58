#pragma once
// A playlist file (M3U or M3U8) as a list of its path lines. Directives ("#EXTM3U",
// "#EXTINF:" and every other line beginning with "#") are skipped; titles and durations in
// the file are not used. Thread: any (pure).

#include <QByteArray>
#include <QList>
#include <QString>

namespace orlun {

struct M3uEntry {
    // The line trimmed at both ends, exactly as written: relative or absolute, any
    // separators, or a URL.
    QString path;

    // "file://" in any letter case.
    bool isFileUrl() const;
    // A scheme of at least two characters followed by "://", and not a file URL.
    bool isUrl() const;

    bool operator==(const M3uEntry&) const = default;
};

struct M3uDocument {
    QList<M3uEntry> entries;
};

// Decodes the bytes (a byte-order mark, else strict UTF-8, else CP932) and reads the
// entries. Never throws.
M3uDocument parseM3u(const QByteArray& bytes);

// Reads the entries of decoded text; lines end at LF, CR LF or CR.
M3uDocument parseM3uText(const QString& text);

}  // namespace orlun
