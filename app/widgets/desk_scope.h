#pragma once
// The desktop-only objects handed to the views: the desktop adapter, the folder library,
// the window preferences and the sync base. Objects not built yet are null. Thread: main
// thread.

#include <QObject>
#include <QPointer>

class QWidget;

namespace orlun {

class DesktopAdapter;  // the desktop adapter (window, tray, platform services)
class FolderLibrary;
class DesktopPrefs;
class SyncBase;

class DeskScope : public QObject {
    Q_OBJECT
public:
    DeskScope(QWidget* root, DesktopAdapter* desktop, FolderLibrary* folders, DesktopPrefs* prefs,
              SyncBase* sync);

    DesktopAdapter* desktop() const noexcept { return _desktop; }
    FolderLibrary* folders() const noexcept { return _folders; }
    DesktopPrefs* prefs() const noexcept { return _prefs; }
    SyncBase* sync() const noexcept { return _sync; }

    // The nearest DeskScope above `widget`; there must be one (asserted; throws
    // std::logic_error in release builds).
    static DeskScope& of(const QWidget* widget);
    // True when any of the four objects differs from `previous`.
    bool updateShouldNotify(const DeskScope& previous) const;

private:
    DesktopAdapter* _desktop;
    FolderLibrary* _folders;
    DesktopPrefs* _prefs;
    SyncBase* _sync;
};

}  // namespace orlun
