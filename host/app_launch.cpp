#include "app_launch.h"

#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

#include "core/errors.h"

namespace orlun {

namespace {

bool japanese() {
    const QStringList languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("ja"));
}

}  // namespace

QString startFailureText(const QString& error) {
    const QString head = japanese() ? QStringLiteral("Orlun Player を起動できませんでした。")
                                    : QStringLiteral("Orlun Player could not start.");
    return error.isEmpty() ? head : head + QLatin1Char('\n') + error;
}

QCoro::Task<> launchApp(std::function<QCoro::Task<>()> entry, QPointer<QMainWindow> window,
                        AppLaunchFailure failure) {
    if (!entry || !failure.releaseLock || !failure.exit) {
        throw ArgumentError(QStringLiteral("launchApp needs the entry, the lock release and the exit"));
    }
    QString error;
    bool failed = false;
    try {
        auto running = entry();
        co_await std::move(running);
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return;
    // Mounted: the interface is up and shows its own state; the program goes on.
    if (window && window->centralWidget()) co_return;
    // The data folder is given up at once, so a new start is not refused while the message
    // is up; the message also goes to the terminal that started the program.
    failure.releaseLock();
    std::fprintf(stderr, "%s\n", startFailureText(error).toLocal8Bit().constData());
    // Plain text: the failure may quote paths or names from outside.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Orlun Player"), startFailureText(error),
                                QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The program ends once the user closed the message.
    QObject::connect(box, &QDialog::finished, box, [exit = std::move(failure.exit)](int) { exit(kStartFailedExitCode); });
    box->open();
}

}  // namespace orlun
