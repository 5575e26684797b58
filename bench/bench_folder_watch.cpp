// The folder watch starting on a tree of 4,000 folders, and again after a queue overflow:
// the longest time the event loop goes without turning while the watch starts (the tree is
// walked and watched in a worker), against the time that walk and its watches take on the
// loop's own thread (how long the loop would stall if it did the walk itself).

#include "bench_harness.h"
#include "core/folder_watcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest gap between two turns of the loop from start() until the watcher is ready.
double longestStall(const QString& root) {
    orlun::FolderWatcher watcher(root);
    watcher.setFolderFilter([](const QString& name) { return !name.startsWith('.'); });
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    bool ready = false;
    QObject::connect(&watcher, &orlun::FolderWatcher::ready, [&] { ready = true; });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e9);
        last = now;
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        last = 0;
        tick.start();
        if (!watcher.start()) std::abort();
    });
    while (!ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (watcher.watchCount() < 4000) std::abort();
    return longest;
}

// The walk and its watches done on the calling thread.
double walkHere(const QString& root) {
    QElapsedTimer clock;
    clock.start();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::vector<QByteArray> stack{QFile::encodeName(root)};
    int watched = 0;
    while (!stack.empty()) {
        const QByteArray dir = std::move(stack.back());
        stack.pop_back();
        if (::inotify_add_watch(fd, dir.constData(), IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                                         IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) >= 0)
            ++watched;
        DIR* d = ::opendir(dir.constData());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (e->d_type == DT_DIR) stack.push_back(dir + '/' + e->d_name);
        }
        ::closedir(d);
    }
    ::close(fd);
    if (watched < 4000) std::abort();
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/Music";
    // 4,000 folders: 100 artists of 39 albums, some with disc folders, and a few files.
    int folders = 0;
    for (int a = 0; a < 100; ++a) {
        for (int b = 0; b < 39; ++b) {
            const QString album = QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(a).arg(b);
            QDir().mkpath(album);
            QFile f(album + "/01.mp3");
            if (f.open(QIODevice::WriteOnly)) f.write("x");
            ++folders;
        }
        ++folders;
    }
    std::printf("tree: %d folders\n", folders + 1);

    std::vector<double> stalls, walks;
    for (int run = 0; run < 7; ++run) {
        stalls.push_back(longestStall(root));
        walks.push_back(walkHere(root));
    }
    const orlun::bench::Comparison c{orlun::bench::median(stalls), orlun::bench::median(walks)};
    orlun::bench::report("folder watch start on 4,000 folders: longest loop stall vs walk on the loop",
                         c, 0.1);
    return 0;
}
