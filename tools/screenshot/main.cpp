// orlun-screenshot --out DIR [--library DIR] [--only NAME]: renders every scene in the light
// and the dark palette and writes DIR/<scene>-<light|dark>.png.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "screenshot_scene.h"
#include "settings/l10n.h"
#include "widgets/desk_font.h"
#include "widgets/desk_style.h"
#include "widgets/desk_theme.h"

namespace orlun::shot {

namespace {
// Scenes are collected before main runs, then each is rendered in a light and a dark window and
// saved as a PNG. main installs the style, language and font first; for each picture it builds a
// fresh window, lets it settle, runs the scene's optional afterShow step, settles again and grabs
// the result. The list is a static inside a function, so it exists whenever a scene file's
// namespace-scope initializer appends to it, whatever order the files are initialised in.
QList<Scene>& registry() {
    static QList<Scene> list;
    return list;
}

// There is no app.exec() here, so timers, paints and resumed coroutines make progress only while a
// loop like this one pumps events.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

// The result is always true; it lets a scene file register itself by initialising a constant with
// this call.
bool addScene(Scene scene) {
    registry().append(std::move(scene));
    return true;
}

QList<Scene> scenes() {
    QList<Scene> list = registry();
    // Sorting a copy by `order` makes the output sequence independent of file initialisation
    // order; scenes with equal numbers keep the order they were added in.
    std::stable_sort(list.begin(), list.end(),
                     [](const Scene& a, const Scene& b) { return a.order < b.order; });
    return list;
}

}  // namespace orlun::shot

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlun Player"));
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({"out", "Folder for the pictures.", "dir", "screenshots"});
    args.addOption({"library", "The demo library folder.", "dir"});
    args.addOption({"only", "Render only this scene.", "name"});
    args.addOption({"lang", "ja or en (default en).", "lang", "en"});
    args.process(app);
    orlun::installDeskStyle();

    orlun::applyLang(args.value("lang") == "ja" ? orlun::AppLang::ja : orlun::AppLang::en);
    // Stays false when the load fails or takes longer than 5 s; rendering then goes on with
    // fallback faces.
    bool font = false;
    {
        auto task = orlun::loadDeskFont();
        // The font loads on a worker; wait for it the simple way in this tool.
        QElapsedTimer t;
        t.start();
        bool done = false;
        auto wait = [&]() -> QCoro::Task<> {
            font = co_await std::move(task);
            done = true;
        };
        auto waiting = wait();
        while (!done && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("screenshot: desktop font file %s\n", font ? "loaded" : "absent (fallback faces)");

    const QString out = args.value("out");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screenshot: cannot create %s\n", qPrintable(out));
        return 1;
    }
    int written = 0;
    for (const orlun::shot::Scene& scene : orlun::shot::scenes()) {
        if (args.isSet("only") && args.value("only") != scene.name) continue;
        for (bool dark : {false, true}) {
            orlun::shot::SceneContext ctx{args.value("library"), dark, scene.size};
            QWidget window;
            window.setWindowTitle(QStringLiteral("Orlun Player"));
            // The theme must be on the window before scene.build runs, because a scene may look it
            // up from the window while building.
            new orlun::DeskTheme(&window, dark);
            window.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(scene.build(&window, ctx));
            // A scene that gave the window a fixed size while building keeps that size, since Qt
            // bounds resize() by the minimum and maximum.
            window.resize(ctx.size);
            window.show();
            orlun::shot::settle(150);
            // Runs after the first settle, when the window is shown and laid out, so that
            // scrolling or navigation acts on real geometry.
            if (scene.afterShow) scene.afterShow(&window, ctx);
            orlun::shot::settle(400);
            const QString file = QStringLiteral("%1/%2-%3.png")
                                     .arg(out, scene.name, dark ? "dark" : "light");
            if (!window.grab().toImage().save(file)) {
                std::fprintf(stderr, "screenshot: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("screenshot: %s\n", qPrintable(file));
            ++written;
        }
    }
    // An --only name that matches no scene writes nothing and therefore also ends with exit code
    // 1.
    return written > 0 ? 0 : 1;
}
