#pragma once
// The program's own menu, shown from a tray icon where the desktop has a tray: the
// program's name (brings the window back), "Check for Updates…", "Check for Updates
// Automatically" (a check mark showing the automatic-checks setting), a separator and Quit.
// Clicking the icon brings the window back. Without a tray nothing is shown; the menu and
// its actions still exist.
// Thread: main thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace orlun {

class TrayMenu : public QObject {
    Q_OBJECT
public:
    // The update layer this menu drives; the composition root fills them.
    struct Updates {
        std::function<bool()> automaticChecks;          // the setting; none: off
        std::function<void(bool)> setAutomaticChecks;   // writes the setting
        std::function<void()> checkNow;                 // a check with its own dialogs
    };

    // `preferredLanguages` is the user's list, most preferred first (QLocale::uiLanguages).
    // With showIcon false the menu exists without an icon of its own (the App's menu-bar
    // icon is then the program's one tray icon).
    TrayMenu(Updates updates, const QStringList& preferredLanguages, QObject* parent = nullptr,
             bool showIcon = true);
    ~TrayMenu() override;

    QMenu* menu() const { return _menu; }
    QAction* checkItem() const { return _check; }
    QAction* autoItem() const { return _auto; }
    // Whether a tray icon is shown (false where the desktop has no tray).
    bool hasTrayIcon() const { return _icon != nullptr; }

    // Flips the automatic-checks setting and the item's check mark.
    void toggleAutomaticChecks();
    // Sets the check mark (the update channel changed the setting).
    void setAutomaticChecksShown(bool on);

    static bool japaneseFor(const QStringList& preferredLanguages);

Q_SIGNALS:
    void reopenRequested();
    void quitRequested();

private:
    Updates _updates;
    QMenu* _menu = nullptr;
    QAction* _check = nullptr;
    QAction* _auto = nullptr;
    QSystemTrayIcon* _icon = nullptr;
};

}  // namespace orlun
