/*
 * Builds the tray menu and passes its clicks on: showing the window and quitting go out as
 * signals, while the update items call the functions in Updates, each of which may be unset. The
 * setting itself lives behind those functions; the check mark is a copy, refreshed after a toggle
 * or from outside.
 */
#include "tray_menu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace orlun {

TrayMenu::TrayMenu(Updates updates, const QStringList& preferredLanguages, QObject* parent, bool showIcon)
    : QObject(parent), _updates(std::move(updates)) {
    const bool ja = japaneseFor(preferredLanguages);
    // Has no parent, because a QMenu takes a QWidget and this is a plain QObject; the destructor
    // deletes it.
    _menu = new QMenu();

    QAction* show = _menu->addAction(QStringLiteral("Orlun Player"));
    connect(show, &QAction::triggered, this, &TrayMenu::reopenRequested);

    _check = new QAction(ja ? QStringLiteral("アップデートを確認…")
                            : QStringLiteral("Check for Updates…"),
                         _menu);
    connect(_check, &QAction::triggered, this, [this] {
        if (_updates.checkNow) _updates.checkNow();
    });
    _auto = new QAction(ja ? QStringLiteral("アップデートを自動で確認")
                           : QStringLiteral("Check for Updates Automatically"),
                        _menu);
    _auto->setCheckable(true);
    _auto->setChecked(_updates.automaticChecks && _updates.automaticChecks());
    // The item's own toggling is replaced by reading the setting and writing its opposite.
    connect(_auto, &QAction::triggered, this, [this] { toggleAutomaticChecks(); });

    // The two items and a separator right after the first item.
    const int k = std::min<int>(int(_menu->actions().size()), 1);
    // One item exists here, so k is 1 and value(1) is null, and inserting before null appends.
    // With Quit added below, the order is name, check, automatic, separator, Quit.
    QAction* before = _menu->actions().value(k);
    _menu->insertAction(before, _check);
    _menu->insertAction(before, _auto);
    _menu->insertSeparator(before);

    QAction* quit = _menu->addAction(ja ? QStringLiteral("Orlun Player を終了")
                                        : QStringLiteral("Quit Orlun Player"));
    connect(quit, &QAction::triggered, this, &TrayMenu::quitRequested);

    if (showIcon && QSystemTrayIcon::isSystemTrayAvailable()) {
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("audio-x-generic"));
        _icon = new QSystemTrayIcon(icon, this);
        _icon->setToolTip(QStringLiteral("Orlun Player"));
        _icon->setContextMenu(_menu);
        connect(_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick) {
                        Q_EMIT reopenRequested();
                    }
                });
        _icon->show();
    }
}

TrayMenu::~TrayMenu() {
    // The icon goes before the menu it points to; setContextMenu() does not take ownership.
    delete _icon;
    delete _menu;
}

// Looks at the first language only: "ja-JP", "en-US" gives true and "en-US", "ja-JP" gives false.
bool TrayMenu::japaneseFor(const QStringList& preferredLanguages) {
    return !preferredLanguages.isEmpty() &&
           preferredLanguages.first().startsWith(QStringLiteral("ja"));
}

void TrayMenu::toggleAutomaticChecks() {
    const bool on = !(_updates.automaticChecks && _updates.automaticChecks());
    if (_updates.setAutomaticChecks) _updates.setAutomaticChecks(on);
    // Qt has already flipped the mark when triggered arrives; this sets it to the value just
    // written.
    setAutomaticChecksShown(on);
}

void TrayMenu::setAutomaticChecksShown(bool on) {
    // setChecked() can emit toggled but not triggered, so the setting is not written again.
    if (_auto) _auto->setChecked(on);
}

}  // namespace orlun
