/*
 * Words the outcome of a drop, asks about a dropped folder and paints the hint shown during a
 * drag. dropSummaryLines writes one sentence for each kind of result that occurred, and
 * dropSummaryText joins them into a single message. askAddFolder is a coroutine that suspends
 * until its dialog is answered and may then write the answer to the preferences. DropOverlay takes
 * its strings from title() and lines() and works out its layout afresh at each paint, so it keeps
 * no state of its own.
 */
#include "widgets/drop_import.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/text_style.h"

namespace orlun {

// The order of the lines is fixed, with failed and skipped files last, and a line is left out when
// its count is zero. With copied 3, failed 1 and the rest empty, the list holds two entries: the
// copy line, then the failure line.
QStringList dropSummaryLines(const ImportResult& r, int foldersAdded) {
    QStringList lines;
    auto num = [](qsizetype n) { return QString::number(n); };
    if (r.copied > 0) {
        lines << dt(num(r.copied) + QStringLiteral(" 曲を音楽フォルダの「Orlun」にコピーしました"),
                    QStringLiteral("Copied ") + enN(r.copied, QStringLiteral("song")) +
                        QStringLiteral(" to the Orlun folder"));
    }
    if (!r.restored.isEmpty()) {
        const int n = int(r.restored.size());
        lines << dt(QStringLiteral("削除していた ") + num(n) + QStringLiteral(" 曲をライブラリに戻しました"),
                    QStringLiteral("Restored ") + enN(n, QStringLiteral("removed song")));
    }
    if (r.alreadyInLibrary > 0) {
        lines << dt(num(r.alreadyInLibrary) + QStringLiteral(" 曲はすでにライブラリにあります"),
                    enN(r.alreadyInLibrary, QStringLiteral("song")) +
                        QStringLiteral(" already in your library"));
    }
    // The Japanese separator closes and reopens the quotes, so names A and B read 「A」「B」. In
    // English the noun follows the count: "playlist A", but "playlists A, B".
    if (!r.playlistNames.isEmpty()) {
        lines << dt(QStringLiteral("プレイリスト「") + r.playlistNames.join(QStringLiteral("」「")) +
                        QStringLiteral("」を読み込みました"),
                    QStringLiteral("Imported ") +
                        (r.playlistNames.size() == 1 ? QStringLiteral("playlist")
                                                     : QStringLiteral("playlists")) +
                        QLatin1Char(' ') + r.playlistNames.join(QStringLiteral(", ")));
    }
    if (r.unmatched > 0) {
        lines << dt(num(r.unmatched) + QStringLiteral(" 曲は見つかりませんでした"),
                    enN(r.unmatched, QStringLiteral("song")) + QStringLiteral(" not found"));
    }
    if (foldersAdded > 0) {
        lines << dt(QStringLiteral("音楽フォルダを ") + num(foldersAdded) + QStringLiteral(" 個追加しました"),
                    QStringLiteral("Added ") + enN(foldersAdded, QStringLiteral("music folder")));
    }
    if (r.failed > 0) {
        lines << dt(num(r.failed) + QStringLiteral(" 件はインポートできませんでした"),
                    enN(r.failed, QStringLiteral("file")) + QStringLiteral(" could not be imported"));
    }
    if (!r.skipped.isEmpty()) {
        const int n = int(r.skipped.size());
        lines << dt(QStringLiteral("音楽ファイル以外の ") + num(n) + QStringLiteral(" 件はスキップしました"),
                    QStringLiteral("Skipped ") + enN(n, QStringLiteral("non-music file")));
    }
    return lines;
}

QString dropSummaryText(const QStringList& lines) {
    return lines.join(isEnglish() ? QStringLiteral(". ") : QStringLiteral("。"));
}

// The folder is taken by value because the coroutine may resume after the caller's argument has
// gone.
QCoro::Task<std::optional<bool>> askAddFolder(QWidget* context, QString folder, DesktopPrefs* prefs) {
    // The preferences may be destroyed while the dialog is open, so the pointer is watched here
    // and tested again after the wait.
    QPointer<DesktopPrefs> prefsAlive(prefs);
    // Shared by this coroutine and the check box's handler, so the flag stays valid whichever of
    // them ends first.
    auto ticked = std::make_shared<bool>(false);
    DeskQuestion q;
    q.title = dt(QStringLiteral("音楽フォルダに追加しますか？"), QStringLiteral("Add as a music folder?"));
    const QString shown = DeskOs::showPath(folder);
    q.body = dt(QStringLiteral("「") + shown + QStringLiteral("」の曲がライブラリに表示されます。ファイルはコピーしません"),
                QStringLiteral("Songs in \"") + shown +
                    QStringLiteral("\" will appear in your library. Files are not copied."));
    q.cancel = dt(QStringLiteral("追加しない"), QStringLiteral("No"));
    q.action = dt(QStringLiteral("追加"), QStringLiteral("Add"));
    q.width = 440;
    q.extra = [ticked](OverlayDialog* dialog, QVBoxLayout* layout) {
        // Adds what the layout's own spacing lacks to make 10 px: with a spacing of 6 the spacer
        // is 4.
        layout->addSpacing(10 - layout->spacing());
        auto* box = new QCheckBox(
            dt(QStringLiteral("今後は確認しない（設定の「フォルダをドロップしたとき」で変更できます）"),
               QStringLiteral("Don't ask again (you can change this in Settings)")),
            dialog->panel());
        box->setObjectName(QStringLiteral("dontAskAgain"));
        box->setFont(ds(12.5).font());
        QObject::connect(box, &QCheckBox::toggled, box, [ticked](bool on) { *ticked = on; });
        layout->addWidget(box);
    };
    auto asking = askQuestion(context, q);
    const std::optional<bool> answer = co_await std::move(asking);
    // Testing `answer` asks whether there was one, not whether it was yes. Ticked with "No" holds
    // false and stores "skip"; a dismissed dialog holds nothing, so the tick is dropped and the
    // question comes again.
    if (*ticked && answer && prefsAlive) {
        prefsAlive->setDropFolder(*answer ? QStringLiteral("add") : QStringLiteral("skip"));
    }
    co_return answer;
}

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString DropOverlay::title() {
    return dt(QStringLiteral("ここにドロップしてインポート"), QStringLiteral("Drop here to import"));
}

// paintEvent reserves height for exactly three lines, so both languages must return three unless
// that sum changes too.
QStringList DropOverlay::lines() {
    if (isEnglish()) {
        return {QStringLiteral("Music files → copied to the Orlun folder"),
                QStringLiteral("Folders → added as music folders"),
                QStringLiteral("m3u8 → imported as playlists")};
    }
    return {QStringLiteral("音楽ファイル → 「Orlun」フォルダにコピー"),
            QStringLiteral("フォルダ → 音楽フォルダに追加"),
            QStringLiteral("m3u8 → プレイリストとしてインポート")};
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    // The dark veil goes on first and the accent tint over it; the other order would darken the
    // tint as well.
    p.fillRect(rect(), argb(0x8C050C14));
    QColor tint = pal.accent;
    tint.setAlphaF(0.18);
    p.fillRect(rect(), tint);
    const TextStyle titleStyle = ds(20).withWeight(800).withColor(Qt::white);
    const TextStyle lineStyle = ds(13).withColor(Qt::white).withHeight(1.7);
    double contentW = textWidth(title(), titleStyle);
    for (const QString& l : lines()) contentW = std::max(contentW, textWidth(l, lineStyle));
    // Leaves 44 px on each side of the widest text, up to a width of 560: a text of 300 gives a
    // box of 388, one of 480 would need 568 and is capped.
    const double boxW = std::min(560.0, contentW + 88);
    // Icon 40, gap 8, title, gap 8 and three lines. The steps of `y` below must follow the same
    // sum; the 68 added next is 34 above and 34 below.
    const double contentH = 40 + 8 + titleStyle.lineHeight() + 8 + 3 * lineStyle.lineHeight();
    const double boxH = contentH + 68;
    const QRectF box((width() - boxW) / 2, (height() - boxH) / 2, boxW, boxH);
    QPainterPath path;
    path.addRoundedRect(box, 24, 24);
    p.fillPath(path, argb(0x40000000));
    p.setPen(QPen(Qt::white, 3));
    p.drawPath(path);
    double y = box.top() + 34;
    p.save();
    p.translate(box.center().x() - 20, y);
    IconPainter{DeskIcons::imp(), 40, Qt::white}.paint(p);
    p.restore();
    // The icon's 40 px plus the 8 px gap under it.
    y += 48;
    paintText(p, QRectF(box.left(), y, boxW, titleStyle.lineHeight()), title(), titleStyle,
              Qt::white, Qt::AlignCenter);
    y += titleStyle.lineHeight() + 8;
    for (const QString& l : lines()) {
        paintText(p, QRectF(box.left(), y, boxW, lineStyle.lineHeight()), l, lineStyle, Qt::white,
                  Qt::AlignCenter);
        y += lineStyle.lineHeight();
    }
}

}  // namespace orlun
