#pragma once
// The texts of a device's selection page, in the language the process-wide switch picks,
// and the page's width rule. Thread: main thread.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace orlun {

// "1,234,567".
QString syncCommas(qint64 n);

// The page's title: "Songs to send to " + name (a computer) or "Songs to sync with " + name.
QString syncSelectionTitle(bool computer, const QString& name);
// "1,234 songs" / "1,234 曲".
QString syncChosenCount(int count);
// Size and playlists under the count.
QString syncChosenBytes(qint64 bytes, int playlists);
// "of 2,000 songs (8 GB)" / "ライブラリ 2,000 曲（8 GB）のうち".
QString syncLibraryShare(int count, qint64 bytes);
// "Free on phone: 3 GB" / "スマホの空き容量: 3 GB（今日 9:05 時点）".
QString syncFreeSpace(qint64 freeBytes, const QDateTime& at);
// The summary's notes: for a computer (with whether it keeps this computer's songs) or a
// phone.
QStringList syncSelectionNotes(bool computer, const QString& name, bool mirrors);
// A note's bullet.
QString syncNoteBullet();
// A playlist row's count line: n songs, of which m with a file here are not chosen.
QString syncPlaylistCount(int n, int m, bool chosen);
// A group or folder row's count: "3 / 10" / "3 / 10 曲".
QString syncGroupCount(int chosen, int total);
// The line under the first 300 rows: "12 more" / "ほか 12 件（絞り込んでください）".
QString syncMoreRows(int more);
// The removal question: its title and text.
QString syncRemovalTitle(int n);
QString syncRemovalBody(int n);
// The note after saving: at least one change for a computer or a phone, or none.
QString syncSavedNote(bool computer, bool changed);

// The summary card's width beside the other cards, or none when the page is narrower than
// 900 and the summary stands above them.
std::optional<double> syncSummaryWidth(double pageWidth);

}  // namespace orlun
