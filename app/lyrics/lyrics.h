#pragma once
// Lyrics of one song: lines with or without times, and where they came from.
// Plain values. Thread: any.

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace orlun {

struct LyricLine {
    // From the start of the song; none in unsynchronised lyrics.
    std::optional<std::chrono::milliseconds> time;
    // Possibly empty.
    QString text;

    bool operator==(const LyricLine&) const = default;
};

struct Lyrics {
    // Sorted by time when synced.
    QList<LyricLine> lines;
    bool synced = false;
    // Where they came from: lyrics_keys::kSourceFile or kSourceEmbedded,
    // shown through the localisation table.
    QString source;

    // True when every line's text is blank after trimming (also for no lines).
    bool isEmpty() const;
    // Synced lyrics: the index of the last line whose time is at or before `position`;
    // -1 before the first line, without lines, and always for unsynchronised lyrics.
    int indexAt(std::chrono::milliseconds position) const;

    bool operator==(const Lyrics&) const = default;
};

}  // namespace orlun
