#include "app_entry.h"

#include <QLabel>
#include <QMainWindow>

#include "settings/l10n.h"

namespace orlun {

QCoro::Task<> appMain(AppHostContext context) {
    applyLang(AppLang::system);
    if (context.window) {
        // The root view: empty until the shell lays out its screens.
        auto* root = new QWidget(context.window);
        root->setObjectName(QStringLiteral("orlunRoot"));
        root->setAutoFillBackground(false);
        context.window->setCentralWidget(root);
        // The host keeps its window hidden until the App has something to show.
        context.window->show();
    }
    co_return;
}

}  // namespace orlun
