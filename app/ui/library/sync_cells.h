#pragma once
// The sync cells of the song table (does the table's phone get the song, how far it is on
// its way, does this computer keep it in sync) and the notes of songs that are not on this
// computer, as texts with their colour and tooltip; the phone change with its playlist
// question. Values are read from the sync base at each build. Thread: main thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "library/track.h"

class QWidget;

namespace orlun {

class TableSync;
struct OrPalette;

enum class CellInk { text, textDim, accent, danger, warn, ok };

struct CellText {
    QString text;
    CellInk ink = CellInk::text;
    QString tooltip;  // empty: none
    bool operator==(const CellText&) const = default;
};

QColor inkColor(CellInk ink, const OrPalette& palette);

// A check box cell, or a plain text (dash or ellipsis) in place of the box.
struct BoxCell {
    std::optional<bool> ticked;  // none: `text` is shown instead of a box
    QString text;
    QString tooltip;
    bool operator==(const BoxCell&) const = default;
};

// What the arrival notes of one build need (fetched once, only with missing songs).
struct ArrivalInputs {
    QSet<QString> wanted;
    QHash<QString, QStringList> sources;
    QSet<QString> pending;
    static ArrivalInputs fetch(const TableSync* sync, const QList<Track>& songs);
};

BoxCell phoneCell(const TableSync* sync, const Track& track, const std::optional<QString>& peer);
CellText syncStateCell(const TableSync* sync, const Track& track,
                       const std::optional<QString>& peer);
BoxCell thisPcBox(const TableSync* sync, const Track& track);
// The note after the this-PC box: other computers excluding the song, else the first
// running transfer or failure with another computer; none without either.
std::optional<CellText> thisPcNote(const TableSync* sync, const Track& track);
// The notes after a missing song's title: the badge first.
QList<CellText> missingNotes(const TableSync* sync, const Track& track,
                             const ArrivalInputs& inputs);

// The table's phone: none without the phone or sync-status column.
std::optional<QString> tablePhone(const TableSync* sync);

// Ticks or unticks the phone box for `songs`; unticking songs that chosen playlists hold
// asks first. Nothing changes when the question is dismissed or `table` went away.
QCoro::Task<> changePhone(QWidget* table, QList<Track> songs, QString peer, bool on);

}  // namespace orlun
