#pragma once
// The App's entry: the host calls it once after creating its window and channel hub.

#include <QPointer>
#include <qcoro/qcorotask.h>

class QMainWindow;

namespace orlun {

class ChannelHub;
class TextureRegistry;

struct AppHostContext {
    ChannelHub* hub = nullptr;          // named channels to the host; lives as long as the process
    QPointer<QMainWindow> window;       // the host's main window; the App sets its central view
    TextureRegistry* textures = nullptr; // pictures the host hands over by id (the camera)
};

// Builds the App's services and shows its root view. Thread: main thread.
QCoro::Task<> appMain(AppHostContext context);

}  // namespace orlun
