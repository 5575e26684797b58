#pragma once
// The dot-matrix font of the modern player's display: 13 dots tall, a fixed pattern of lit
// and unlit dots per character. It only computes which cells are lit; drawing the dots is
// the caller's business. Thread: any (the glyph table is built once, thread-safely).

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace orlun {

// One character's pattern: 13 rows of equal length, top first; "#" lit, "." unlit.
struct DotGlyph {
    QStringList rows;
    int width() const noexcept { return rows.isEmpty() ? 0 : int(rows.first().size()); }
};

inline constexpr int dotGlyphRows = 13;

// The 42 glyphs: "0"-"9", "A"-"Z", ":", ".", "-", " ", ">" (play) and "|" (pause).
const QHash<QString, DotGlyph>& dotGlyphs();

// Dot columns the text takes: each glyph's width plus one, minus one; 0 for "". The text is
// upper-cased; a character without a glyph counts as the space. noexcept.
int dotTextWidth(const QString& text) noexcept;

// The lit cells (column, row) of the text with its first column at x and top row at y, in
// reading order: character by character, row by row, column by column. Does not throw
// beyond allocation.
QList<QPoint> dotTextCells(const QString& text, int x, int y);

}  // namespace orlun
