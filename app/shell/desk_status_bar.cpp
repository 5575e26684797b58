/*
 * Builds the strip's texts and paints them from the library, the folder library, the preferences
 * and an optional sync callback. Change signals and the setters lead to refresh(), which updates
 * the walking bar child and schedules a repaint; paintEvent() then reads the sources afresh.
 * Layout runs from the right edge inwards, and the left text gets the room that remains. Import or
 * scan work takes the left side before the sync part, for both text and bar. Painting also records
 * where the lyrics note lies, and the mouse handlers test against that rectangle, so clicks follow
 * the last paint.
 */
#include "shell/desk_status_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>

#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_colors.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "shell/side_menu.h"
#include "widgets/text_style.h"
#include "shell/walk_progress.h"

namespace orlun {
namespace {

QString progressText(const QString& ja, const QString& en, const ScanProgress& p) {
    return dt(ja, en) + QLatin1Char(' ') + commas(p.done) + QStringLiteral(" / ") +
           commas(p.total);
}

// A single arg() call replaces each %1, so the ring, its dot and the lettering share one ink
// colour.
QString makerSvg(bool dark) {
    const QString ink = dark ? QStringLiteral("#9FB3C8") : QStringLiteral("#5A6B7D");
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='30' viewBox='0 0 96 30'>"
               "<circle cx='14' cy='14.5' r='4.5' fill='none' stroke='%1' stroke-width='1.6'/>"
               "<circle cx='14' cy='14.5' r='1.2' fill='%1'/>"
               "<text x='22' y='18.6' font-family='sans-serif' font-size='8' font-weight='700'"
               " letter-spacing='0.6' fill='%1'>ORLUN WORKS</text></svg>")
        .arg(ink);
}

}  // namespace

// Sums in 64 bits: a 32-bit count of milliseconds would overflow after about 596 hours of music.
qint64 totalDurationMs(const QList<Track>& tracks) {
    qint64 ms = 0;
    for (const Track& t : tracks) ms += qint64(t.duration.count());
    return ms;
}

QString statusLibraryText(const QList<Track>& tracks) {
    return statusLibraryText(tracks.size(), totalDurationMs(tracks));
}

QString statusLibraryText(qint64 n, qint64 ms) {
    // Rounds to the nearest hour: 5,400,000 ms is 1.5 and shows as 2, while 1,799,999 ms gives 0
    // and the hours are left out.
    const qint64 hours = qint64(std::llround(double(ms) / 3'600'000.0));
    QString text = commas(n) + QLatin1Char(' ') +
                   dt(QStringLiteral("曲"), n == 1 ? QStringLiteral("song") : QStringLiteral("songs"));
    if (hours > 0) {
        text += QStringLiteral(" · ") + commas(hours) + QLatin1Char(' ') +
                dt(QStringLiteral("時間"), QStringLiteral("h"));
    }
    return text;
}

QString statusWatchText(int folders) {
    return dt(QStringLiteral("音楽フォルダを監視中（") + QString::number(folders) +
                  QStringLiteral(" 個）"),
              QStringLiteral("Watching ") + enN(folders, QStringLiteral("music folder")));
}

// Both times are converted to local time before their dates are compared, so "today" follows the
// user's calendar day. Something from 23:50 seen at 0:10 shows its month and day. Only the minutes
// are padded, as in 9:05.
QString statusTimeText(const QDateTime& time, const QDateTime& now) {
    const QDateTime t = time.toLocalTime();
    const QString hm = QString::number(t.time().hour()) + QLatin1Char(':') +
                       QStringLiteral("%1").arg(t.time().minute(), 2, 10, QLatin1Char('0'));
    if (t.date() == now.toLocalTime().date()) return dt(QStringLiteral("今日 "), QStringLiteral("today ")) + hm;
    return QString::number(t.date().month()) + QLatin1Char('/') + QString::number(t.date().day()) +
           QLatin1Char(' ') + hm;
}

QString statusLyricsText(int questions) {
    return dt(QStringLiteral("歌詞を置き換えるかの確認が ") + QString::number(questions) +
                  QStringLiteral(" 件あります"),
              QStringLiteral("Lyrics for ") + enN(questions, QStringLiteral("song")) +
                  QStringLiteral(" need your answer"));
}

// The three sources may be null; each is connected only if present. The walking bar is created
// before the connections because refresh() uses it without a test.
DeskStatusBar::DeskStatusBar(MediaLibrary* library, FolderLibrary* folders, DesktopPrefs* prefs,
                             QWidget* parent)
    : QWidget(parent), _library(library), _folders(folders), _prefs(prefs) {
    setFixedHeight(barHeight);
    // Without tracking, move events arrive only while a button is held, and the hand cursor over
    // the lyrics note would not appear on hover.
    setMouseTracking(true);
    _walker = new WalkProgress(walkWidth(), 20, std::nullopt, this);
    _walker->move(12, (barHeight - 20) / 2);
    _walker->hide();
    auto redraw = [this] { refresh(); };
    if (library) {
        connect(library, &Observable::changed, this, [this] {
            // Dropped before the repaint, so that a list changed in place, with the same data and
            // size, is added up again.
            _libraryTotal.reset();
            refresh();
        });
    }
    if (prefs) connect(prefs, &Observable::changed, this, redraw);
    if (folders) {
        connect(folders, &FolderLibrary::scanProgressChanged, this, redraw);
        connect(folders, &FolderLibrary::importProgressChanged, this, redraw);
    }
}

void DeskStatusBar::setWindowWidth(double width) {
    _windowWidth = width;
    refresh();
}

void DeskStatusBar::setSyncPart(std::function<SyncPart()> part) {
    _syncPart = std::move(part);
    refresh();
}

// The outer optional says whether there is a bar, the inner one how full it is. Work without a
// fraction still returns a present outer value, which shows an indeterminate bar.
std::optional<std::optional<double>> DeskStatusBar::currentWalk() const {
    if (auto work = workPart()) return work->fraction;
    if (_syncPart) {
        if (const std::optional<double> walk = _syncPart().walk) return walk;
    }
    return std::nullopt;
}

void DeskStatusBar::refresh() {
    const auto walk = currentWalk();
    if (walk) {
        _walker->setBarSize(walkWidth(), 20);
        _walker->setProgress(*walk);
        _walker->show();
    } else {
        _walker->hide();
    }
    update();
}

// An import hides a scan running at the same time.
std::optional<DeskStatusBar::Work> DeskStatusBar::workPart() const {
    if (!_folders) return std::nullopt;
    if (const auto& imp = _folders->importProgress()) {
        Work w{progressText(QStringLiteral("曲をインポート中"), QStringLiteral("Importing songs"), *imp),
               std::nullopt};
        // With a total of 0 the fraction stays empty and the bar is indeterminate; 3 of 12 gives
        // 0.25.
        if (imp->total >= 1) w.fraction = double(imp->done) / double(imp->total);
        return w;
    }
    if (const auto& scan = _folders->scanProgress()) {
        // No count yet: this shows a general text without numbers and keeps the division below
        // from a zero total.
        if (scan->total < 1) {
            return Work{dt(QStringLiteral("音楽フォルダを確認しています…"),
                           QStringLiteral("Looking through music folders…")),
                        std::nullopt};
        }
        return Work{progressText(QStringLiteral("音楽フォルダをスキャン中"),
                                 QStringLiteral("Reading music folders"), *scan),
                    double(scan->done) / double(scan->total)};
    }
    return std::nullopt;
}

QString DeskStatusBar::leftText() const {
    if (auto w = workPart()) return w->text;
    return _syncPart ? _syncPart().text : QString();
}

// Empty while an import or scan runs, when watching is switched off, or when there are no music
// folders.
QString DeskStatusBar::watchText() const {
    if (workPart() || !_prefs || !_folders) return {};
    if (!_prefs->watchFolders() || _folders->musicDirs().isEmpty()) return {};
    return statusWatchText(int(_folders->musicDirs().size()));
}

QString DeskStatusBar::libraryText() const {
    if (!_library) return statusLibraryText(0, 0);
    const QList<Track>& tracks = _library->tracks();
    // The sum is reused only while both the data pointer and the size match the list it came from;
    // otherwise it is made again and stored with the new ones.
    if (!_libraryTotal || _libraryTotal->data != tracks.constData() || _libraryTotal->size != tracks.size()) {
        _libraryTotal = LibraryTotal{tracks.constData(), tracks.size(), totalDurationMs(tracks)};
    }
    return statusLibraryText(_libraryTotal->size, _libraryTotal->ms);
}

void DeskStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    p.fillRect(rect(), DeskColors::of(this).panel);
    p.fillRect(QRectF(0, 0, width(), 1), pal.border);
    const TextStyle st = ds(11).withColor(pal.textDim);
    const double h = height();
    // The right edge of the free space. Each item on the right moves it left by its width and a
    // gap.
    double right = width() - 12;

    // Maker's mark: a window of the logo image.
    const QRectF mark(right - 80.04, (h - 11.04) / 2, 80.04, 11.04);
    {
        p.save();
        p.setClipRect(mark);
        QSvgRenderer svg(makerSvg(pal.isDark).toUtf8());
        // The logo is drawn larger than the mark and shifted up and left, so that the clip shows
        // only its middle part. The restore after it lifts the clip for the texts that follow.
        svg.render(&p, QRectF(mark.left() - 8.28, mark.top() - 9.2, 95.68, 29.44));
        p.restore();
    }
    right = mark.left() - 14;
    const QString lib = libraryText();
    const double lw = textWidth(lib, st);
    paintText(p, QRectF(right - lw, 0, lw, h), lib, st, pal.textDim);
    right -= lw + 28;
    const QString watch = watchText();
    if (!watch.isEmpty()) {
        // Capped at 240 so that a long note cannot push into the left side's room without limit.
        const double ww = std::min(240.0, textWidth(watch, st));
        paintText(p, QRectF(right - ww, 0, ww, h), watch, st, pal.textDim);
        right -= ww + 14;
    }
    double x = 12;
    // Cleared on each paint, so the early returns below leave no clickable area behind from an
    // earlier note.
    _lyricsRect = {};
    const std::optional<Work> work = workPart();
    // While an import or scan runs the sync callback is not called, and the empty part adds
    // nothing.
    const SyncPart part = work || !_syncPart ? SyncPart{} : _syncPart();
    // The walking bar (a child widget) in front of the work's text.
    if (work || part.walk) {
        const QString text = work ? work->text : part.text;
        // Steps past the bar: in a window of 1100 or wider the text starts at 12 + 170 + 10 = 192,
        // in a narrower one at 122.
        x += walkWidth() + 10;
        const QString rest = dt(QStringLiteral("処理中も再生できます"), QStringLiteral("You can keep listening"));
        // The work's text is served first and the hint gets the rest. The lower bound of 0 keeps
        // the width from going negative when the right side has used up the strip.
        const double tw = std::min(textWidth(text, st), std::max(0.0, right - x));
        paintText(p, QRectF(x, 0, tw, h), text, st, pal.textDim);
        x += tw + 14;
        paintText(p, QRectF(x, 0, std::max(0.0, right - x), h), rest, st, pal.textDim);
        return;
    }
    if (part.text.isEmpty()) return;
    if (part.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*part.dot);
        p.drawEllipse(QRectF(x, (h - 7) / 2, 7, 7));
        // The dot's 7 pixels plus a gap of 8.
        x += 15;
    }
    const QString note = part.lyricsQuestions > 0 ? statusLyricsText(part.lyricsQuestions) : QString();
    const double noteWidth = note.isEmpty() ? 0 : textWidth(note, st) + 14;
    // The note's width is set aside first, so a tight strip shortens the sync text before the
    // note. With 300 free and a note of 120 + 14, the text gets at most 166.
    const double tw = std::min(textWidth(part.text, st), std::max(0.0, right - x - noteWidth));
    paintText(p, QRectF(x, 0, tw, h), part.text, st, pal.textDim);
    x += tw;
    if (note.isEmpty()) return;
    x += 14;
    // The returned width sets both the underline and the click area, so they match each other.
    const double nw = paintText(p, QRectF(x, 0, std::max(0.0, right - x), h), note, st.withColor(pal.warn), pal.warn);
    const QFontMetricsF metrics(st.font());
    // Measured from the middle of the strip: at height 24 with an ascent of 10 the line lies at 12
    // + 5 + 1.5 = 18.5.
    const double underline = h / 2 + metrics.ascent() / 2 + 1.5;
    p.setPen(QPen(pal.warn, 1));
    p.drawLine(QPointF(x, underline), QPointF(x + nw, underline));
    _lyricsRect = QRectF(x, 0, nw, h);
}

void DeskStatusBar::mousePressEvent(QMouseEvent* event) {
    // An empty rectangle contains no point, so without a note each press goes to the base class.
    if (event->button() != Qt::LeftButton || !_lyricsRect.contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (auto* scope = findScope<DeskNavScope>(this)) scope->nav()->go(DeskSection::sync);
}

void DeskStatusBar::mouseMoveEvent(QMouseEvent* event) {
    if (_lyricsRect.contains(event->position())) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    QWidget::mouseMoveEvent(event);
}

}  // namespace orlun
