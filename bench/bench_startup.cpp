// Start-up: from nothing to the first painted frame of the desktop shell listing a library
// of ORLUN_BENCH_STARTUP_SONGS songs, 5,000 by default (the scan cache warm), against a bare
// QMainWindow showing one QTableView of the same rows, read from the same folder listing and
// the same scan cache. Every start runs in a process of its own (the benchmark runs itself
// again with "--shell" or "--table"), so that one start's memory never counts in the next;
// ORLUN_BENCH_STARTUP_RUNS runs of each side, 5 by default, alternating. The library has a few
// playlists, mirrored into the sync store, as users' libraries do.

#include "bench_harness.h"
#include "loop_stall.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>
#include <time.h>

#include "app_entry.h"
#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/heap_trim.h"
#include "core/pref_store.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "shell/desk_app.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "ui/library/song_table.h"

using namespace orlun;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}
const int kSongs = envInt("ORLUN_BENCH_STARTUP_SONGS", 5000);
// The playlists of the library, and the songs of each.
constexpr int kPlaylists = 4;
constexpr int kPlaylistSongs = 200;

// A short 16-bit mono WAV file, silent but for its first two samples, which hold `n`: every
// song of the library is a file of its own, as in a real library (identical files would
// all be one song with one file record, and each pass would move that record about).
QByteArray quietWav(quint32 n) {
    const quint32 samples = 441;
    const quint32 dataBytes = samples * 2;
    QByteArray out;
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)); out.append(char(v >> 8)); };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(44100 * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    u32(n);
    out.append(QByteArray(int(dataBytes) - 4, '\0'));
    return out;
}

void pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// CPU seconds the calling thread has used.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Until the sync service's indexing pass over the library has ended (false when the service
// did not start or the pass did not end within the bound).
bool waitForIndexing(AppStart& start) {
    SyncBase* sync = start.sync();
    if (!sync) return false;
    const auto done = [&] {
        if (sync->startState().error) return true;
        const LibraryIndexer& indexer = sync->library().indexer();
        return indexer.indexed() && !indexer.passRunning() && !indexer.indexAgain();
    };
    // Sleeping between events (the timed form would poll): the pass's own rests must not
    // turn into polling on the loop's thread.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30 * 60 * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done() && !sync->startState().error;
}

// Until every playlist of the app is linked to one of the sync store (the mirror pushed them).
bool waitForMirrored(AppStart& start) {
    SyncBase* sync = start.sync();
    if (!sync || !sync->stack().started) return false;
    const auto done = [&] {
        return sync->stack().store().lists().playlists().size() >= size_t(start.playlists()->playlists().size());
    };
    pumpUntil(done);
    return done();
}

// "min a, median b, max c" with `decimals` digits after the point; "n/a" when empty.
std::string range(std::vector<double> v, int decimals) {
    if (v.empty()) return "n/a";
    std::sort(v.begin(), v.end());
    char out[160];
    std::snprintf(out, sizeof out, "min %.*f, median %.*f, max %.*f", decimals, v.front(), decimals,
                  bench::median(v), decimals, v.back());
    return out;
}

// Resident size of this process in KiB (VmRSS); -1 when unknown.
long rssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

SongTable* shownTable(QWidget* window) {
    for (SongTable* t : window->findChildren<SongTable*>()) {
        if (t->isVisible() && t->rowCount() == kSongs) return t;
    }
    return nullptr;
}

// What one start in a child process measured, printed as one line.
struct StartFigures {
    double seconds = 0;      // to the first painted frame
    double beforeMiB = 0;    // resident size before the start (the bare application)
    double paintMiB = 0;     // resident size at the first paint
    double settledMiB = -1;  // once the warm indexing pass ended (the shell only)
    double indexCpu = -1;    // CPU of the loop's thread in that pass (the shell only)
    double stallMs = -1;     // the loop's longest stall in that time (the shell only)
    double floorMs = -1;     // a 1 ms sleep loop's longest delay beside it (the noise floor)
};
constexpr char kFiguresTag[] = "start-figures";

void printFigures(const StartFigures& f) {
    std::printf("%s %.6f %.3f %.3f %.3f %.6f %.3f %.3f\n", kFiguresTag, f.seconds, f.beforeMiB, f.paintMiB,
                f.settledMiB, f.indexCpu, f.stallMs, f.floorMs);
    std::fflush(stdout);
}

// Runs this program again with `mode`; the figures it printed, nullopt when it failed.
std::optional<StartFigures> runChild(const QString& mode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the %s start failed\n", qPrintable(mode));
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 8 || parts[0] != kFiguresTag) continue;
        return StartFigures{parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble(),
                            parts[5].toDouble(), parts[6].toDouble(), parts[7].toDouble()};
    }
    std::fprintf(stderr, "the %s start printed no figures\n", qPrintable(mode));
    return std::nullopt;
}

QString musicFolder() { return qEnvironmentVariable("HOME") + "/Music"; }

// One start of one side in this process: "--warm" (the shell's first start, which reads
// every file's tags and lets the sync store index every song once, then the table's),
// "--shell" or "--table". Answers the exit code.
int runStart(const QString& mode, QApplication&) {
    const QString music = musicFolder();
    auto startShell = [&](QMainWindow*& window, AppStart*& start, MemoryPrefStore& prefs) {
        prefs.setBool(QStringLiteral("win.welcomeDone"), true);
        prefs.setStringList(QStringLiteral("win.musicDirs"), {music});
        window = new QMainWindow();
        AppStart::Options options;
        options.prefs = &prefs;
        options.sink = [] { return std::make_unique<audio::ManualSink>(); };
        // The sync service listens on a port of its own choosing, on this computer only.
        options.sync.bind = QHostAddress::LocalHost;
        options.sync.port = 0;
        start = new AppStart(options);
        test::waitFor(start->run(AppHostContext{nullptr, window, nullptr}));
        pumpUntil([&] { return window->isVisible() && shownTable(window) != nullptr; });
        window->repaint();
    };
    auto stopShell = [](QMainWindow* window, AppStart* start) {
        start->quit();
        delete window;
        delete start;
        QApplication::processEvents();
    };

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/win_tags.json";
    auto startTable = [&](QMainWindow*& window) {
        window = new QMainWindow();
        window->resize(1100, 720);
        // The same folder walk and the same warm cache as the player's scan.
        QStringList files;
        QList<qint64> sizes;
        QDirIterator it(music, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
            sizes << it.fileInfo().size();
        }
        QFile f(cache);
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        const QJsonObject byPath = doc.isObject() ? doc.object() : QJsonObject();
        auto* model = new QStandardItemModel(int(files.size()), 4, window);
        for (int row = 0; row < files.size(); ++row) {
            const QJsonObject entry = byPath.value(files[row]).toObject();
            // A cached entry counts while the file's size is unchanged.
            const QJsonObject tags = entry.value(QStringLiteral("size")).toInteger(-1) == sizes[row]
                                         ? entry.value(QStringLiteral("m")).toObject()
                                         : QJsonObject();
            const QString title = tags.value(QStringLiteral("title")).toString(QFileInfo(files[row]).completeBaseName());
            model->setItem(row, 0, new QStandardItem(title));
            model->setItem(row, 1, new QStandardItem(tags.value(QStringLiteral("artist")).toString()));
            model->setItem(row, 2, new QStandardItem(tags.value(QStringLiteral("album")).toString()));
            model->setItem(row, 3, new QStandardItem(tags.value(QStringLiteral("durationMs")).toVariant().toString()));
        }
        auto* view = new QTableView(window);
        view->setModel(model);
        view->verticalHeader()->setDefaultSectionSize(40);
        window->setCentralWidget(view);
        window->show();
        pumpUntil([&] { return window->isVisible(); });
        window->repaint();
    };

    if (mode == QLatin1String("--warm")) {
        QMainWindow* window = nullptr;
        AppStart* start = nullptr;
        MemoryPrefStore prefs;
        startShell(window, start, prefs);
        if (start->library()->tracks().size() != kSongs) {
            std::fprintf(stderr, "library holds %d songs\n", int(start->library()->tracks().size()));
            return 1;
        }
        // Users have playlists: a few of them, mirrored into the sync store, so that the
        // measured starts map their songs too.
        const QList<Track>& songs = start->library()->tracks();
        for (int p = 0; p < kPlaylists; ++p) {
            const qsizetype from = qsizetype(p) * songs.size() / kPlaylists;
            start->playlists()->create(QStringLiteral("Playlist %1").arg(p + 1),
                                       songs.mid(from, std::min<qsizetype>(kPlaylistSongs, songs.size() - from)));
        }
        // The sync store indexes every song once, so that the measured starts are warm there too.
        if (!waitForIndexing(*start)) std::fprintf(stderr, "the first indexing pass did not end\n");
        if (!waitForMirrored(*start)) std::fprintf(stderr, "the playlists were not mirrored\n");
        pumpUntil([&] { return !start->playlists()->saving(); });
        stopShell(window, start);
        QMainWindow* plain = nullptr;
        startTable(plain);
        delete plain;
        if (!QFileInfo::exists(cache)) {
            std::fprintf(stderr, "no scan cache at %s\n", qPrintable(cache));
            return 1;
        }
        return 0;
    }

    StartFigures figures;
    figures.beforeMiB = double(rssKiB()) / 1024;
    if (mode == QLatin1String("--shell")) {
        QMainWindow* window = nullptr;
        AppStart* start = nullptr;
        MemoryPrefStore prefs;
        figures.seconds = bench::secondsOf([&] { startShell(window, start, prefs); });
        figures.paintMiB = double(rssKiB()) / 1024;
        // The first seconds after: the warm indexing pass on the loop (not timed above), and
        // the loop's longest stall meanwhile, the library's reloads included.
        bench::StallWatch stalls;
        bench::SleepLoop sleeper;
        sleeper.start();
        stalls.start();
        const quint64 trimsBefore = heapTrimsEnded();
        const double cpuBefore = threadCpuSeconds();
        const bool indexed = waitForIndexing(*start);
        const double cpuAfter = threadCpuSeconds();
        // The heap is trimmed on a worker once the pass ended: the stalls and the memory
        // count until that trim has ended too.
        QElapsedTimer trimWait;
        trimWait.start();
        while (indexed && heapTrimsEnded() == trimsBefore && trimWait.elapsed() < 60'000) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        stalls.stop();
        sleeper.stop();
        if (indexed) {
            figures.indexCpu = cpuAfter - cpuBefore;
            figures.settledMiB = double(rssKiB()) / 1024;
            figures.stallMs = double(stalls.longestNs()) / 1e6;
            figures.floorMs = double(sleeper.longestNs()) / 1e6;
        }
        printFigures(figures);
        stopShell(window, start);
        return 0;
    }
    QMainWindow* plain = nullptr;
    figures.seconds = bench::secondsOf([&] { startTable(plain); });
    figures.paintMiB = double(rssKiB()) / 1024;
    printFigures(figures);
    delete plain;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!mode.isEmpty()) {
        // A child: the parent set up the home folders and the music.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orlun Player"));
        return runStart(mode, app);
    }

    QTemporaryDir home;
    for (const char* sub : {"home", "config", "data", "cache", "runtime"}) QDir(home.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (home.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    QCoreApplication app(argc, argv);

    const QString music = musicFolder();
    for (int i = 0; i < kSongs; ++i) {
        const QString dir = music + QStringLiteral("/Artist %1/Album %2").arg(i / 500).arg(i / 50);
        if (i % 50 == 0) QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/%1 Song %2.wav").arg(i % 50 + 1, 2, 10, QLatin1Char('0')).arg(i));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(quietWav(quint32(i)));
    }

    QProcess warm;
    warm.setProcessChannelMode(QProcess::ForwardedChannels);
    warm.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--warm")});
    if (!warm.waitForFinished(60 * 60 * 1000) || warm.exitStatus() != QProcess::NormalExit ||
        warm.exitCode() != 0) {
        std::fprintf(stderr, "the warm-up start failed\n");
        return 1;
    }

    std::vector<double> shell, table, ratios, shellMiB, shellAddedMiB, tableMiB, tableAddedMiB, settledMiB,
        indexCpu, stallMs, floorMs;
    const int runs = envInt("ORLUN_BENCH_STARTUP_RUNS", 5);
    for (int i = 0; i < runs; ++i) {
        const auto s = runChild(QStringLiteral("--shell"));
        const auto t = runChild(QStringLiteral("--table"));
        if (!s || !t) return 1;
        shell.push_back(s->seconds);
        shellMiB.push_back(s->paintMiB);
        shellAddedMiB.push_back(s->paintMiB - s->beforeMiB);
        if (s->indexCpu >= 0) {
            indexCpu.push_back(s->indexCpu);
            settledMiB.push_back(s->settledMiB);
            stallMs.push_back(s->stallMs);
            floorMs.push_back(s->floorMs);
        }
        table.push_back(t->seconds);
        tableMiB.push_back(t->paintMiB);
        tableAddedMiB.push_back(t->paintMiB - t->beforeMiB);
        ratios.push_back(s->seconds / t->seconds);
    }
    const std::string name = "start-up to the first painted shell frame, " + std::to_string(kSongs) +
                             " songs (scan cache warm) vs QMainWindow + QTableView";
    bench::report(name.c_str(), bench::Comparison{bench::median(shell), bench::median(table)}, 2.5);
    std::printf("start-up ratio of each run: %s\n", range(ratios, 2).c_str());
    std::printf("start-up memory at the first paint, each start in a process of its own (medians): shell "
                "%.1f MiB, QMainWindow + QTableView %.1f MiB; added by the start: shell %.1f MiB, "
                "QMainWindow + QTableView %.1f MiB\n",
                bench::median(shellMiB), bench::median(tableMiB), bench::median(shellAddedMiB),
                bench::median(tableAddedMiB));
    std::printf("start-up process memory at the first paint: shell %s MiB; QMainWindow + QTableView %s MiB\n",
                range(shellMiB, 1).c_str(), range(tableMiB, 1).c_str());
    std::printf("start-up process memory once the warm indexing pass ended: %s MiB (goal <= 250 MiB at "
                "50,000 songs)\n",
                range(settledMiB, 1).c_str());
    std::printf("start-up warm indexing pass, CPU of the loop's thread from the first paint to its end: %s s "
                "(goal <= 1 s at 50,000 songs)\n",
                range(indexCpu, 3).c_str());
    std::printf("start-up longest event-loop stall from the first paint to the end of the warm indexing pass: %s ms "
                "(goal <= 12 ms); noise floor, longest delay of a 1 ms sleep loop beside it: %s ms\n",
                range(stallMs, 3).c_str(), range(floorMs, 3).c_str());
    return 0;
}
