// The song table with 50,000 songs. (1) One keystroke of a search: the songs screen's
// filter of the library by the typed text and the sort of the matches by artist through the
// table's controller (sort keys computed in the pass), against a plain case-insensitive
// filter and std::sort over sort keys computed before the run. (2) Painting one 1600 x 1000 frame of the table offscreen against a plain
// QTableView over a model of the same songs and columns.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <algorithm>
#include <random>
#include <tuple>

#include "bench_harness.h"
#include "shell/app_scope.h"
#include "shell/desk_theme.h"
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

QList<Track> filter(const QList<Track>& all, const QString& query) {
    QList<Track> out;
    for (const Track& t : all) {
        if (t.title.contains(query, Qt::CaseInsensitive) ||
            t.artist.contains(query, Qt::CaseInsensitive) ||
            t.album.contains(query, Qt::CaseInsensitive)) {
            out.append(t);
        }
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

    // ---- (1) filter and sort per keystroke ----
    const QStringList keystrokes{QStringLiteral("r"), QStringLiteral("ra"), QStringLiteral("rai"),
                                 QStringLiteral("rain"), QStringLiteral("a"), QString()};
    struct Keys {
        QString artist, album, title;
        int track;
    };
    QHash<qint64, Keys> keys;
    for (const Track& t : all) {
        keys.insert(t.id, {sortKey(t.artist), sortKey(t.album), sortKey(t.title), t.track});
    }
    SongTableController controller(nullptr);
    SongFilter songFilter;
    const QList<Track> none;
    auto playsOf = [](const Track&) -> std::optional<int> { return std::nullopt; };
    size_t sink = 0;
    int step = 0;
    auto candidate = [&] {
        const QString q = keystrokes[step++ % keystrokes.size()];
        const QList<Track> shown =
            controller.sorted(songFilter.filter(songFilter.join(all, none), q), playsOf, 0);
        sink += shown.size();
    };
    int baseStep = 0;
    auto baseline = [&] {
        const QString q = keystrokes[baseStep++ % keystrokes.size()];
        QList<Track> shown = q.isEmpty() ? QList<Track>(all) : filter(all, q);
        std::vector<const Keys*> k;
        k.reserve(shown.size());
        for (const Track& t : shown) k.push_back(&keys.find(t.id).value());
        std::vector<int> order(shown.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const Keys& x = *k[a];
            const Keys& y = *k[b];
            return std::tie(x.artist, x.album, x.track, x.title) <
                   std::tie(y.artist, y.album, y.track, y.title);
        });
        QList<Track> out;
        out.reserve(shown.size());
        for (int i : order) out.append(shown[i]);
        sink += out.size();
    };
    // One run = the six keystrokes, so both sides see the same mix.
    auto six = [&] { for (int i = 0; i < 6; ++i) candidate(); };
    auto sixBase = [&] { for (int i = 0; i < 6; ++i) baseline(); };
    bench::Comparison c = bench::compare(six, sixBase, 7);
    c.candidate /= 6;
    c.baseline /= 6;
    bench::report("song table sort+filter per keystroke (50,000 songs)", c, 2.0);
    std::printf("  per keystroke %.2f ms (goal < 16.7 ms)\n", c.candidate * 1e3);

    // ---- (2) one painted frame ----
    QWidget window;
    new DeskTheme(&window, false);
    AppServices services;
    new AppScope(&window, &services);
    window.resize(1600, 1000);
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
