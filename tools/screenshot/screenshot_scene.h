#pragma once
// The scenes of the screenshot tool. A scene builds the content of one window (the tool puts
// a theme above it) and may act once the window is shown (open a menu, a dialog).
// Register a scene from its own file:
//
//     static const bool registered = orlun::shot::addScene({"songs", 100, buildSongs, {}});

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace orlun::shot {

struct SceneContext {
    QString libraryDir;  // the generated demo library
    bool dark = false;
    QSize size{1100, 720};
};

struct Scene {
    QString name;  // file name stem: <name>-light.png, <name>-dark.png
    int order = 0;  // lower first
    // Builds the window's content as a child of `window` (laid out over all of it).
    std::function<QWidget*(QWidget* window, const SceneContext&)> build;
    // Runs after the window is shown, before the picture is taken.
    std::function<void(QWidget* window, const SceneContext&)> afterShow;
    QSize size{1100, 720};  // the window's size
};

bool addScene(Scene scene);
QList<Scene> scenes();

}  // namespace orlun::shot
