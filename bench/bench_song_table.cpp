// The song table with 50,000 songs. (1) One keystroke of a search, typing, deleting and
// clearing: the songs screen's pass (the library sorted by artist through the table's
// controller, filtered by the query, the result handed to the song table) against a plain
// filter of the songs sorted before the run, over their lower-cased texts made before the
// run, collecting the indexes of the songs kept. (2) Painting one 1600 x 1000
// frame of the table offscreen against a plain QTableView over a model of the same songs and
// columns.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTableView>
#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

#include "bench_harness.h"
#include "widgets/app_scope.h"
#include "widgets/desk_theme.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_col.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"

using namespace orlun;

namespace {

QList<Track> makeSongs(int n) {
    std::mt19937 rng(7);
    const QStringList syllables{QStringLiteral("ka"), QStringLiteral("ra"), QStringLiteral("mi"),
                                QStringLiteral("to"), QStringLiteral("sun"), QStringLiteral("Lo"),
                                QStringLiteral("ve"), QStringLiteral("カ"), QStringLiteral("さ"),
                                QStringLiteral("Ｂ"), QStringLiteral("night"), QStringLiteral("rain")};
    auto word = [&](int parts) {
        QString w;
        for (int i = 0; i < parts; ++i) w += syllables[rng() % syllables.size()];
        return w;
    };
    QStringList artists, albums;
    for (int i = 0; i < 2000; ++i) artists.append(word(3) + QLatin1Char(' ') + word(2));
    for (int i = 0; i < 5000; ++i) albums.append(word(4));
    QList<Track> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Track t;
        t.id = i + 1;
        t.path = QStringLiteral("/music/%1.mp3").arg(i);
        t.title = word(2) + QLatin1Char(' ') + word(3);
        t.artist = artists[rng() % artists.size()];
        t.album = albums[rng() % albums.size()];
        t.track = static_cast<int>(rng() % 14) + 1;
        t.duration = std::chrono::milliseconds(120'000 + rng() % 200'000);
        t.mime = QStringLiteral("audio/mpeg");
        t.added = 1'700'000'000 + static_cast<qint64>(rng() % 10'000'000);
        out.append(t);
    }
    return out;
}

class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const QList<Track>& tracks) : _tracks(tracks) {}
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(_tracks.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 8; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const Track& t = _tracks[index.row()];
        switch (index.column()) {
        case 0: return index.row() + 1;
        case 1: return t.title;
        case 2: return t.artist;
        case 3: return t.album;
        case 4: return fmtDuration(t.duration);
        case 5: return t.format();
        case 6: return QString();
        default: return fmtDate(t.added);
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        const char* names[] = {"#", "Title", "Artist", "Album", "Time", "Format", "Plays", "Added"};
        return QString::fromLatin1(names[section]);
    }

private:
    QList<Track> _tracks;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QList<Track> all = makeSongs(50'000);

    // ---- (1) search per keystroke ----
    QWidget window;
    new DeskTheme(&window, false);
    AppServices services;
    new AppScope(&window, &services);
    window.resize(1600, 1000);
    SongTableController controller(nullptr);
    SongFilter songFilter;
    const QList<Track> none;
    auto playsOf = [](const Track&) -> std::optional<int> { return std::nullopt; };
    SongTableParams searchParams;
    searchParams.controller = &controller;
    searchParams.ordered = true;
    searchParams.width = 1600;
    auto* searchTable = new SongTable(searchParams, &window);
    searchTable->setGeometry(0, 0, 1600, 1000);
    // The baseline's data, made before the run: the songs sorted by artist and each song's
    // lower-cased title, artist and album.
    const QList<Track> presorted = sortSongs(all, SongCol::artist, true, playsOf);
    std::vector<QString> texts;
    texts.reserve(presorted.size());
    for (const Track& t : presorted) {
        texts.push_back(
            (t.title + QLatin1Char('\n') + t.artist + QLatin1Char('\n') + t.album).toLower());
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    size_t sink = 0;
    // What the songs screen does for a new query: the sorted list (remembered), filtered,
    // and the result handed to its table.
    auto candidate = [&](const QString& q) {
        const QList<Track> sorted = controller.sorted(songFilter.join(all, none), playsOf, 0);
        searchTable->setRows(songFilter.rows(sorted, q));
        sink += static_cast<size_t>(searchTable->rowCount());
    };
    // A plain filter of the pre-sorted songs collecting indexes. No words shows every song
    // again: clearing restores the full list of indexes (the least the screen must do to show
    // every song). Like the screen, it keeps its result until the next keystroke, so both
    // free the previous result at the same moment.
    std::vector<int> baseShown;
    auto baseline = [&](const QString& q) {
        const QStringList words = q.toLower().split(space, Qt::SkipEmptyParts);
        std::vector<int> out;
        if (words.isEmpty()) {
            out.resize(texts.size());
            std::iota(out.begin(), out.end(), 0);
            baseShown = std::move(out);
            sink += baseShown.size();
            return;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            const QString& text = texts[i];
            if (std::all_of(words.cbegin(), words.cend(),
                            [&](const QString& w) { return text.contains(w); })) {
                out.push_back(static_cast<int>(i));
            }
        }
        baseShown = std::move(out);
        sink += baseShown.size();
    };
    // One cycle types a query key by key, deletes it back to its first letter and clears
    // it. The cycles take turns among queries with different first letters, so a typed query
    // is never one the screen still remembers from an earlier cycle.
    const char* const names[] = {"typing", "deleting", "clearing"};
    const QString words[] = {QStringLiteral("rain k"), QStringLiteral("night"),
                             QStringLiteral("sun lo"), QStringLiteral("mika t"),
                             QStringLiteral("vera")};
    auto queriesOf = [&](int cycle) {
        const QString& w = words[static_cast<size_t>(cycle + 1) % std::size(words)];
        std::vector<QStringList> kinds(3);
        for (qsizetype n = 1; n <= w.size(); ++n) kinds[0].append(w.left(n));
        for (qsizetype n = w.size() - 1; n >= 1; --n) kinds[1].append(w.left(n));
        kinds[2].append(QString());
        return kinds;
    };
    // Both sides take every keystroke in turn, and each kind's figure is the median over the
    // cycles of its mean per keystroke.
    const int cycles = 15;
    std::vector<std::vector<double>> cand(std::size(names)), base(std::size(names));
    for (int cycle = -1; cycle < cycles; ++cycle) {
        const std::vector<QStringList> kinds = queriesOf(cycle);
        for (size_t k = 0; k < std::size(names); ++k) {
            double a = 0, b = 0;
            for (const QString& q : kinds[k]) {
                a += bench::secondsOf([&] { candidate(q); });
                b += bench::secondsOf([&] { baseline(q); });
            }
            if (cycle < 0) continue;  // warm-up: the first sort and the lower-cased texts
            cand[k].push_back(a / static_cast<double>(kinds[k].size()));
            base[k].push_back(b / static_cast<double>(kinds[k].size()));
        }
    }
    for (size_t k = 0; k < std::size(names); ++k) {
        const bench::Comparison c{bench::median(cand[k]), bench::median(base[k])};
        const QByteArray name = QByteArrayLiteral("song table search per keystroke, ") +
                                names[k] + QByteArrayLiteral(" (50,000 songs)");
        bench::report(name.constData(), c, 2.0);
        std::printf("  per keystroke %.2f ms (goal < 8 ms)\n", c.candidate * 1e3);
    }

    // ---- (2) one painted frame ----
    searchTable->hide();
    SongTableController tableController(nullptr);
    SongTableParams p;
    p.tracks = all;
    p.controller = &tableController;
    p.width = 1600;
    auto* table = new SongTable(p, &window);
    table->setGeometry(0, 0, 1600, 1000);
    QTableView view;
    PlainModel model(tableController.sorted(all, playsOf, 0));
    view.setModel(&model);
    view.resize(1600, 1000);
    view.verticalHeader()->setDefaultSectionSize(40);
    view.verticalHeader()->hide();
    window.show();
    view.show();
    QApplication::processEvents();
    QImage a(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QImage b(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    int scroll = 0;
    auto paintTable = [&] {
        table->ensureVisible((scroll += 37) % 50'000);
        a.fill(Qt::white);
        table->render(&a);
    };
    int scrollBase = 0;
    auto paintView = [&] {
        view.scrollTo(model.index((scrollBase += 37) % 50'000, 0));
        b.fill(Qt::white);
        view.render(&b);
    };
    bench::report("song table paint 1600x1000 frame vs QTableView", bench::compare(paintTable, paintView, 15),
                  1.5);
    return sink == 0 ? 1 : 0;
}
