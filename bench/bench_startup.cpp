// Start-up: from nothing to the first painted frame of the desktop shell listing a library
// of ORLUN_BENCH_STARTUP_SONGS songs, 5,000 by default (the scan cache warm), against a bare
// QMainWindow showing one QTableView of the same rows, read from the same folder listing and
// the same scan cache, in the same process. Each side builds its window afresh per run
// (ORLUN_BENCH_STARTUP_RUNS runs, 5 by default); tearing down is not timed.

#include "bench_harness.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <time.h>

#include "app_entry.h"
#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/pref_store.h"
#include "library/media_library.h"
#include "shell/desk_app.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/library/song_table.h"

using namespace orlun;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}
const int kSongs = envInt("ORLUN_BENCH_STARTUP_SONGS", 5000);

// A short silent 16-bit mono WAV file.
QByteArray silentWav() {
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
    out.append(QByteArray(int(dataBytes), '\0'));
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
        if (sync->startError()) return true;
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
    return done() && !sync->startError();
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* sub : {"home", "config", "data", "cache", "runtime"}) QDir(home.path()).mkpath(QLatin1String(sub));
    qputenv("HOME", (home.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlun Player"));

    const QString music = home.path() + "/home/Music";
    const QByteArray wav = silentWav();
    for (int i = 0; i < kSongs; ++i) {
        const QString dir = music + QStringLiteral("/Artist %1/Album %2").arg(i / 500).arg(i / 50);
        if (i % 50 == 0) QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/%1 Song %2.wav").arg(i % 50 + 1, 2, 10, QLatin1Char('0')).arg(i));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(wav);
    }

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

    // Warm-up: the first start reads every file's tags and writes the scan cache.
    {
        QMainWindow* window = nullptr;
        AppStart* start = nullptr;
        MemoryPrefStore prefs;
        startShell(window, start, prefs);
        if (start->library()->tracks().size() != kSongs) {
            std::fprintf(stderr, "library holds %d songs\n", int(start->library()->tracks().size()));
            return 1;
        }
        // The sync store indexes every song once, so that the measured starts are warm there too.
        if (!waitForIndexing(*start)) std::fprintf(stderr, "the first indexing pass did not end\n");
        stopShell(window, start);
        QMainWindow* plain = nullptr;
        startTable(plain);
        delete plain;
    }
    if (!QFileInfo::exists(cache)) {
        std::fprintf(stderr, "no scan cache at %s\n", qPrintable(cache));
        return 1;
    }

    // Memory at the first paint: the process's resident size then, and what the start added.
    std::vector<double> shell, table, ratios, shellMiB, shellAddedMiB, tableAddedMiB, settledMiB, indexCpu;
    const int runs = envInt("ORLUN_BENCH_STARTUP_RUNS", 5);
    for (int i = 0; i < runs; ++i) {
        QMainWindow* window = nullptr;
        AppStart* start = nullptr;
        MemoryPrefStore prefs;
        const long shellBefore = rssKiB();
        shell.push_back(bench::secondsOf([&] { startShell(window, start, prefs); }));
        const long shellAt = rssKiB();
        shellMiB.push_back(double(shellAt) / 1024);
        shellAddedMiB.push_back(double(shellAt - shellBefore) / 1024);
        // The first seconds after: the warm indexing pass on the loop (not timed above).
        const double cpuBefore = threadCpuSeconds();
        if (waitForIndexing(*start)) {
            indexCpu.push_back(threadCpuSeconds() - cpuBefore);
            settledMiB.push_back(double(rssKiB()) / 1024);
        }
        stopShell(window, start);
        QMainWindow* plain = nullptr;
        const long tableBefore = rssKiB();
        table.push_back(bench::secondsOf([&] { startTable(plain); }));
        tableAddedMiB.push_back(double(rssKiB() - tableBefore) / 1024);
        ratios.push_back(shell.back() / table.back());
        delete plain;
        QApplication::processEvents();
    }
    const std::string name = "start-up to the first painted shell frame, " + std::to_string(kSongs) +
                             " songs (scan cache warm) vs QMainWindow + QTableView";
    bench::report(name.c_str(), bench::Comparison{bench::median(shell), bench::median(table)}, 2.5);
    std::printf("start-up ratio of each run: %s\n", range(ratios, 2).c_str());
    std::printf("start-up memory at the first paint: process %.1f MiB; added by the start: shell %.1f MiB, "
                "QMainWindow + QTableView %.1f MiB (medians)\n",
                bench::median(shellMiB), bench::median(shellAddedMiB), bench::median(tableAddedMiB));
    std::printf("start-up process memory at the first paint: %s MiB\n", range(shellMiB, 1).c_str());
    std::printf("start-up process memory once the warm indexing pass ended: %s MiB\n",
                range(settledMiB, 1).c_str());
    std::printf("start-up warm indexing pass, CPU of the loop's thread from the first paint to its end: %s s "
                "(goal <= 1 s at 50,000 songs)\n",
                range(indexCpu, 3).c_str());
    return 0;
}
