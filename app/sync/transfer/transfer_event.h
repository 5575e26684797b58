#pragma once
// The records of song file transfers: one step of one transfer (TransferEvent), the planned
// files of a plan (TransferItem), a client run's result (TransferReport) and the field-less
// per-chunk pulse (TransferProgress), with their text forms.
//
// Thread: any (plain values).

#include <QList>
#include <QMetaType>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace orlun {

// In the order in which they occur for one item.
enum class TransferEventKind { planned, started, progress, done, interrupted, failed };
// "TransferEventKind." + the value's name.
QString transferEventKindName(TransferEventKind kind);

struct TransferItem {
    QString trackId;    // merge root of the track
    QString direction;  // "down" (this device receives) or "up" (this device sends)
    qint64 size = 0;    // bytes of the whole file; 0 when not known
    // direction " " trackId " " size.
    QString toString() const;
    bool operator==(const TransferItem&) const = default;
};

struct TransferEvent {
    TransferEventKind kind = TransferEventKind::planned;
    std::optional<QString> deviceId;  // none when the peer is not in the peer book
    QString side;                     // "client" or "server"
    std::optional<QString> trackId;   // none on planned
    std::optional<QString> direction; // "up" or "down"; none on planned
    qint64 bytes = 0;
    qint64 size = 0;
    std::optional<QString> reason;
    std::vector<TransferItem> items;  // on planned only
    // "TransferEvent(kind side device track direction bytes/size[ reason][ n 件])".
    QString toString() const;
};

// One chunk moved by a client transfer.
struct TransferProgress {};

struct TransferReport {
    std::vector<QString> received;
    std::vector<QString> sent;
    std::map<QString, QString> failed;
    std::vector<QString> removed;
    qint64 bytesReceived = 0;
    qint64 bytesSent = 0;
    qint64 peerLacks = 0;
    std::vector<QString> lyricsReceived;
    std::vector<QString> lyricsSent;
    std::map<QString, QString> lyricsFailed;
    std::map<QString, QString> heldBack;
    std::vector<QString> editing;
    std::vector<QString> interrupted;
    std::optional<QString> stopped;
    bool held = false;
    // "TransferReport(受け取り n・送り n・失敗 n・消した n・相手に無い n)".
    QString toString() const;
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::TransferEvent)
Q_DECLARE_METATYPE(orlun::TransferProgress)
