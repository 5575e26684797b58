/*
 * Lets the user tick the subfolders of the music folders that the library shows and gives back the
 * excluded ones. candidatesOf() reads the subfolders from disk, and the dialog edits its own copy
 * of the exclusion list. Each tick updates that copy and rebuilds the rows, so nothing reaches the
 * caller before the dialog is accepted. Folders are looked up by pathKey(), so the exclusion list
 * handed in must already hold such keys.
 */
#include "ui/settings/excluded_picker.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/path_key.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "widgets/styled_label.h"

namespace orlun {
namespace {


}  // namespace

// Goes one level deep, includes hidden folders and skips music folders that do not exist. Each
// path starts with the music folder as it was given.
QStringList ExcludedPicker::candidatesOf(const QStringList& musicDirs) {
    QStringList out;
    for (const QString& dir : musicDirs) {
        const QDir d(dir);
        if (!d.exists()) continue;
        const QFileInfoList entries = d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& e : entries) out.append(d.filePath(e.fileName()));
    }
    // Case is ignored for the order, and names that differ only in case keep the order they were
    // found in.
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.toLower() < b.toLower();
    });
    // Compares exact text: a music folder given twice lists its subfolders once, while /m/Jazz and
    // /m/jazz both stay.
    out.removeDuplicates();
    return out;
}

// Counts songs at any depth below the folder. The prefix ends in exactly one slash, so for /m/Rock
// the song /m/Rock/a.mp3 counts and /m/Rockabilly/b.mp3 does not.
int ExcludedPicker::songsUnder(const QList<Track>& tracks, const QString& folder) {
    QString prefix = pathKey(folder);
    while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    // A bare "/" keeps its slash in the loop above and must not get a second one, which no path
    // would match.
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    return int(std::count_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return pathKey(t.path).startsWith(prefix); }));
}

QString ExcludedPicker::songCountText(int n) {
    return dt(QString::number(n) + QStringLiteral(" 曲"),
              QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")));
}

ExcludedPicker::ExcludedPicker(QWidget* context, QStringList candidates, QStringList excluded, QList<Track> tracks)
    : OverlayDialog(context), _candidates(std::move(candidates)), _excluded(std::move(excluded)),
      _tracks(std::move(tracks)) {
    setObjectName(QStringLiteral("excludedPicker"));
    setPanelWidth(460 + 44);
    const OrPalette& pal = OrPalette::of(this);
    addDialogTexts(this, dt(QStringLiteral("除外するフォルダ"), QStringLiteral("Folders to include")), {});
    auto* content = new QWidget(panel());
    content->setFixedSize(460, 360);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    if (_candidates.isEmpty()) {
        auto* none = styledLabel(dt(QStringLiteral("音楽フォルダの中にサブフォルダがありません"),
                               QStringLiteral("No folders inside your music folders")),
                            ds(13), pal.textDim, content);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
    } else {
        auto* note = styledLabel(dt(QStringLiteral("チェックを外したフォルダの曲は表示しません（ファイルは残ります）"),
                               QStringLiteral("Unchecked folders are hidden from the library (files are kept)")),
                            ds(12), pal.textDim, content);
        note->setWordWrap(true);
        v->addWidget(note);
        v->addSpacing(8);
        _scroll = new QScrollArea(content);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->viewport()->setAutoFillBackground(false);
        v->addWidget(_scroll, 1);
        // Needs _scroll in place, since fillList() returns at once without it.
        fillList();
    }
    panelLayout()->addWidget(content);
    addDialogButtons(this, dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                     dt(QStringLiteral("保存"), QStringLiteral("Save")));
}

// Only an exact key match excludes a folder; one whose parent is excluded still reads as included.
bool ExcludedPicker::isIncluded(const QString& folder) const { return !_excluded.contains(pathKey(folder)); }

// Switching on removes every copy of the key, so a duplicate in the list handed in cannot keep the
// folder excluded. The rows are rebuilt because the song count appears only under unticked
// folders.
void ExcludedPicker::setIncluded(const QString& folder, bool on) {
    const QString key = pathKey(folder);
    if (on) _excluded.removeAll(key);
    else if (!_excluded.contains(key)) _excluded.append(key);
    fillList();
}

void ExcludedPicker::fillList() {
    if (!_scroll) return;
    const OrPalette& pal = OrPalette::of(this);
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("excludedList"));
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (const QString& folder : std::as_const(_candidates)) {
        auto* row = new QWidget(list);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("excludedBox"));
        box->setProperty("folder", folder);
        const bool included = isIncluded(folder);
        // Set before the signal is connected below; otherwise filling the list would itself call
        // setIncluded() and start another rebuild.
        box->setChecked(included);
        h->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* name = styledLabel(folder, ds(12.5), pal.text, row);
        // A minimum of 1 lets the label become narrower than its text. The shown path is cut at
        // 400 pixels, and the tooltip keeps it whole.
        name->setMinimumWidth(1);
        name->setToolTip(plainToolTip(folder));
        name->setText(name->fontMetrics().elidedText(folder, Qt::ElideRight, 400));
        texts->addWidget(name);
        // Each count walks through all the tracks, so it is done only for the rows that show it.
        if (!included) texts->addWidget(styledLabel(songCountText(songsUnder(_tracks, folder)), ds(11), pal.textDim, row));
        h->addLayout(texts, 1);
        v->addWidget(row);
        QPointer<ExcludedPicker> self(this);
        // The list is rebuilt after the click has been handled (the box belongs to it).
        connect(box, &QCheckBox::toggled, this, [self, folder](bool on) {
            if (!self) return;
            QMetaObject::invokeMethod(self, [self, folder, on] { if (self) self->setIncluded(folder, on); },
                                      Qt::QueuedConnection);
        });
    }
    v->addStretch(1);
    // Keep the list where it was scrolled to.
    const int at = _scroll->verticalScrollBar()->value();
    // Setting a new widget makes the scroll area delete the former list with its boxes. This is
    // why the scroll position is read beforehand.
    _scroll->setWidget(list);
    _scroll->verticalScrollBar()->setValue(at);
}

// Gives nullopt when the user cancels or the dialog is gone, and a list, possibly empty, when they
// save. An empty list means that no folder is excluded, so callers must keep the two apart.
QCoro::Task<std::optional<QStringList>> pickExcludedDirs(QWidget* context, QStringList musicDirs,
                                                         QStringList excluded, QList<Track> tracks) {
    auto* dialog = new ExcludedPicker(context, ExcludedPicker::candidatesOf(musicDirs), std::move(excluded),
                                      std::move(tracks));
    dialog->open();
    // The dialog can be destroyed while the coroutine waits, so it is reached only through this
    // pointer afterwards.
    QPointer<ExcludedPicker> alive(dialog);
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    if (!answer.toBool() || !alive) co_return std::nullopt;
    co_return alive->excluded();
}

}  // namespace orlun
