/*
 * Connects the application with its host window: channel messages become drag state, imports and
 * player commands, and calls from the app become dialogs, Trash moves and window changes. start()
 * has to run first, since it installs the handlers for drags and media buttons. A drop goes from
 * onFileDrag() to the onDrop hook in a detached task. Errors from that hook, the quit hook and the
 * media commands are swallowed here.
 */
#include "shell/mac_desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QPromise>
#include <QStandardPaths>
#include <QDir>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "core/async.h"
#include "core/channel_hub.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "shell/desk_app.h"

namespace orlun {

MacDesktop::MacDesktop(ChannelHub* hub, QMainWindow* window, MacSoloudEngine* engine,
                       Player* player, QuitHook quit, QObject* parent)
    : Observable(parent),
      _hub(hub),
      _window(window),
      _engine(engine),
      _player(player),
      _quit(std::move(quit)) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MacDesktop::quit);
}

MacDesktop::~MacDesktop() = default;

QCoro::Task<> MacDesktop::start() {
    if (!_hub) co_return;
    QPointer<MacDesktop> self(this);
    _hub->setAppHandler(QStringLiteral("orlun/files"), this,
                        [self](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                            if (self && method == QLatin1String("onFileDrag")) {
                                self->onFileDrag(argument.toMap());
                            }
                            co_return QVariant();
                        });
    _hub->setAppHandler(QStringLiteral("orlun/win"), this,
                        [self](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                            if (!self || !self->_player) co_return QVariant();
                            if (method != QLatin1String("onMediaButton")) co_return QVariant();
                            Player* player = self->_player;
                            const QString name = argument.toString();
                            // A failed command is dropped and an unknown name does nothing; the
                            // host gets an empty answer either way.
                            try {
                                if (name == QLatin1String("play")) co_await player->play();
                                else if (name == QLatin1String("pause")) co_await player->pause();
                                else if (name == QLatin1String("toggle")) co_await player->toggle();
                                else if (name == QLatin1String("next")) co_await player->next();
                                else if (name == QLatin1String("previous")) co_await player->previous();
                            } catch (...) {
                            }
                            co_return QVariant();
                        });
    co_return;
}

QCoro::Task<> MacDesktop::showAfterFirstFrame() {
    QPointer<MacDesktop> self(this);
    QTimer timer;
    timer.setSingleShot(true);
    // A zero timer fires only once control is back in the event loop. This object or the window
    // may be gone by then, hence the check after the wait.
    timer.start(0);
    co_await timer;
    if (!self || !self->_window) co_return;
    self->_window->show();
    self->_window->raise();
    self->_window->activateWindow();
    DeskWindowShown::instance().setNative(!self->_window->isMinimized());
}

void MacDesktop::onFileDrag(const QVariantMap& message) {
    const QString state = message.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("enter") || state == QLatin1String("over")) {
        const QPointF at(message.value(QStringLiteral("x")).toDouble(),
                         message.value(QStringLiteral("y")).toDouble());
        // A repeated "over" at the same point notifies no one: "enter" at (10, 20) and then "over"
        // at (10, 20) give one notification.
        if (_dragAt != at) {
            _dragAt = at;
            notifyChanged();
        }
        return;
    }
    // A drop ends the drag as a leave does, so the drag point is cleared before the import starts.
    if (state == QLatin1String("leave") || state == QLatin1String("drop")) {
        if (_dragAt) {
            _dragAt.reset();
            notifyChanged();
        }
    }
    if (state != QLatin1String("drop")) return;
    QStringList paths;
    for (const QVariant& v : message.value(QStringLiteral("paths")).toList()) {
        const QString p = v.toString();
        if (!p.isEmpty()) paths.append(p);
    }
    if (paths.isEmpty() || !onDrop) return;
    startDetached(drop(paths));
}

QCoro::Task<> MacDesktop::drop(QStringList paths) {
    // The copy keeps the function object alive for the whole wait, even if onDrop is replaced
    // during the import.
    DropHook hook = onDrop;
    try {
        co_await hook(std::move(paths));
    } catch (...) {
        // A failed import stops without a summary.
    }
}

QCoro::Task<std::optional<QString>> MacDesktop::pickFolder(QString title) {
    auto* dialog = new QFileDialog(_window, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // QPromise can't be copied, so it is held in a shared_ptr that the signal handler can own as
    // well.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    // finished comes for accept and cancel alike, so a cancelled chooser also ends the wait, with
    // an empty optional.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
        std::optional<QString> chosen;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            chosen = dialog->selectedFiles().constFirst();
        }
        promise->addResult(chosen);
        promise->finish();
    });
    dialog->open();
    const std::optional<QString> answer = co_await future;
    co_return answer;
}

QStringList MacDesktop::recycleEach(const QStringList& paths) {
    // On freedesktop systems the home trash lies under this folder, so it is created before the
    // first move.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QStringList moved;
    for (const QString& p : paths) {
        // A path that can't be moved is left out of the answer and doesn't stop the rest.
        if (QFile::moveToTrash(p)) moved.append(p);
    }
    return moved;
}

void MacDesktop::quit() {
    if (_quitDone) return;
    // Set before the hook runs, so a hook that leads back into quit() returns at once instead of
    // running twice.
    _quitDone = true;
    if (_quit) {
        try {
            _quit();
        } catch (...) {
        }
    }
}

}  // namespace orlun
