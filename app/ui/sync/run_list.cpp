/*
 * Shows a transfer run as sections of song rows. runListFacts() first reduces the run to plain
 * display values; refresh() compares these with the stored ones and, on a difference, rebuild()
 * remakes all rows from them. Whatever the rows show must therefore be part of the facts, or a
 * change in it would not reach the screen. The frame around the list is painted separately and
 * does not depend on them.
 */
#include "ui/sync/run_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/library/song_filter.h"
#include "ui/library/table_sync.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

// Turns one item into display values. Progress is set only for an active item and a status tip
// only for a failed one with a reason; rebuild() uses their presence to decide on the bar and the
// tooltip.
RunRowFacts rowOf(const RunItem& item, const SongText& song) {
    RunRowFacts r;
    r.direction = item.direction;
    r.state = item.state;
    // The lookup function may be empty, and it may return an empty title; both end in the generic
    // word for a song.
    const auto [title, artist] = song ? song(item.trackId) : std::pair<QString, QString>{};
    r.title = title.isEmpty() ? dt(QStringLiteral("曲"), QStringLiteral("Song")) : title;
    r.artist = artist;
    switch (item.state) {
        case RunItemState::waiting: r.status = deskBytes(item.size); break;
        case RunItemState::active:
            // Rounded to the nearest percent, so 0.456 reads 46% and 0.996 already reads 100%
            // while the item is still active. The bar gets the unrounded value.
            r.status = QString::number(std::lround(item.frac() * 100)) + QStringLiteral("%");
            r.progress = item.frac();
            break;
        case RunItemState::done: r.status = QStringLiteral("✓"); break;
        case RunItemState::failed:
            r.status = dt(QStringLiteral("失敗"), QStringLiteral("Failed"));
            if (item.reason) r.statusTip = failReasonText(*item.reason);
            break;
    }
    return r;
}

// A thin bar: the track in the line colour, the fill in the accent colour.
class RunProgress : public QWidget {
public:
    // The value is fixed for the bar's lifetime; new progress arrives as a new bar from rebuild().
    RunProgress(double value, QWidget* parent) : QWidget(parent), _value(value) { setFixedHeight(3); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const OrPalette& pal = OrPalette::of(this);
        p.setBrush(pal.border);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // At zero no fill is drawn at all, and the clamp keeps a value such as 1.2 from running
        // past the track.
        if (_value > 0) {
            p.setBrush(pal.accent);
            p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(_value, 0.0, 1.0), height()), 2, 2);
        }
    }

private:
    double _value;
};

}  // namespace

// Produces the sections in the order they appear, leaving out empty ones, so an empty run gives an
// empty result.
std::vector<RunSectionFacts> runListFacts(const TransferRun& run, const SongText& song) {
    struct Section {
        QString ja, en;
        std::vector<RunItem> items;
    };
    // The order of this table is the order on screen: moving songs first, then waiting, done and
    // failed ones.
    const Section sections[] = {
        {QStringLiteral("転送中"), QStringLiteral("Transferring"), run.of(RunItemState::active)},
        {QStringLiteral("残り"), QStringLiteral("Remaining"), run.of(RunItemState::waiting)},
        {QStringLiteral("転送済み"), QStringLiteral("Transferred"), run.finished(RunItemState::done)},
        {QStringLiteral("転送できなかった曲"), QStringLiteral("Couldn't transfer"), run.finished(RunItemState::failed)},
    };
    std::vector<RunSectionFacts> out;
    for (const Section& s : sections) {
        if (s.items.empty()) continue;
        RunSectionFacts f;
        // Counts the whole section, not just the rows that fit under the limit.
        const QString count = countText(qint64(s.items.size()));
        f.heading = dt(s.ja + QStringLiteral("（") + count + QStringLiteral("）"), s.en + QStringLiteral(" (") + count + QStringLiteral(")"));
        for (size_t i = 0; i < s.items.size() && i < size_t(RunList::kRows); ++i) f.rows.push_back(rowOf(s.items[i], song));
        // With three items above kRows, kRows rows are listed and the remainder reads 3; with
        // exactly kRows items there is no such line.
        if (s.items.size() > size_t(RunList::kRows)) {
            const QString n = countText(qint64(s.items.size()) - RunList::kRows);
            f.more = dt(QStringLiteral("ほか ") + n + QStringLiteral(" 曲"), n + QStringLiteral(" more"));
        }
        out.push_back(std::move(f));
    }
    return out;
}

RunList::RunList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("runList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(4);
}

void RunList::refresh(const TransferRun& run, const SongText& song) {
    std::vector<RunSectionFacts> facts = runListFacts(run, song);
    // _built lets the first call through even when the facts are empty and so equal to the initial
    // ones. Afterwards equal facts leave the widgets alone.
    if (_built && facts == _facts) return;
    _facts = std::move(facts);
    rebuild();
}

// Discards the whole content and builds it again from _facts, so no row has to be updated in
// place.
void RunList::rebuild() {
    _built = true;
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // The "more" line is a bare nested layout whose label is a child of this list, so deleting
        // the layout would leave the label behind. Song rows need no such care, as their parts are
        // children of the row widget.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const OrPalette& pal = OrPalette::of(this);
    constexpr int kIcon = 14;
    constexpr int kGap = 8;
    bool first = true;
    for (const RunSectionFacts& section : _facts) {
        // Space goes only between sections, keeping the first one level with the top margin.
        if (!first) _column->addSpacing(6);
        first = false;
        _column->addWidget(styledLabel(section.heading, ds(11.5).withWeight(700), pal.textDim, this));
        for (const RunRowFacts& row : section.rows) {
            auto* line = new QWidget(this);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(kGap);
            const bool failed = row.state == RunItemState::failed;
            const QColor mark = failed ? pal.warn : pal.accent;
            // Direction is text: "up" means sending, and any other value is shown as receiving.
            // The tooltip below follows the same rule.
            auto* icon = new OrIcon(row.direction == QLatin1String("up") ? DeskIcons::up() : DeskIcons::down(), kIcon, mark,
                                    std::nullopt, line);
            icon->setToolTip(row.direction == QLatin1String("up") ? dt(QStringLiteral("送信"), QStringLiteral("Sending"))
                                                                  : dt(QStringLiteral("受信"), QStringLiteral("Receiving")));
            h->addWidget(icon);
            auto* title = new ElidedLabel(row.title, ds(12.5), [](const OrPalette& p) { return p.text; }, line);
            title->setObjectName(QStringLiteral("runTitle"));
            h->addWidget(title);
            if (!row.artist.isEmpty()) {
                // The row's gap after the title stands for the two blanks before the artist.
                auto* artist = new ElidedLabel(row.artist, ds(11.5), [](const OrPalette& p) { return p.textDim; }, line);
                artist->setObjectName(QStringLiteral("runArtist"));
                h->addWidget(artist);
            }
            // Takes up the spare width, so the status stays at the right edge whatever the length
            // of title and artist.
            h->addStretch(1);
            QLabel* status = styledLabel(row.status, ds(11.5), failed ? pal.warn : pal.textDim, line);
            status->setObjectName(QStringLiteral("runStatus"));
            if (row.statusTip) status->setToolTip(plainToolTip(*row.statusTip));
            h->addWidget(status);
            _column->addWidget(line);
            // The bar is its own entry below the row and not part of it, so the clearing loop
            // meets it as a separate widget.
            if (row.progress) {
                auto* bar = new RunProgress(*row.progress, this);
                _column->addWidget(bar);
            }
        }
        if (!section.more.isEmpty()) {
            auto* more = new QHBoxLayout();
            // Icon width plus gap, 14 + 8 = 22, lines this text up with the song titles above.
            more->setContentsMargins(kIcon + kGap, 0, 0, 0);
            more->addWidget(styledLabel(section.more, ds(11.5), pal.textDim, this));
            _column->addLayout(more);
        }
    }
}

void RunList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrPalette::of(this).border, 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so moving the path in by half a pixel keeps the whole
    // stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace orlun
