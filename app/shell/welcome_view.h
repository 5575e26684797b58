#pragma once
// The first-run screen: five steps on one card (what the player is, what sync does, the
// music folders, opening at login, pairing a phone). Each step stores what it chose when it
// acts; the flow ends through the done callback, which stores "win.welcomeDone".
// Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace orlun {

class FolderLibrary;
class DesktopAdapter;
class DesktopPrefs;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // Makes a fresh pairing invite; throws when sync cannot make one (not started yet).
    using InviteHook = std::function<void()>;
    static inline InviteHook inviteHook;

    WelcomeView(std::function<void()> onDone, DesktopAdapter* desktop, FolderLibrary* folders,
                DesktopPrefs* prefs, QWidget* parent = nullptr);

    int step() const noexcept { return _step; }
    bool startAtLogin() const noexcept { return _startAtLogin; }
    void setStartAtLogin(bool on) { _startAtLogin = on; }
    // Whether step 5 shows the waiting text in place of the pairing code.
    bool inviteWaiting() const noexcept { return _inviteWaiting; }

    QCoro::Task<> next();
    void back();
    void later();
    // The drop handler: adds dropped folders on step 3.
    QCoro::Task<> onDrop(QStringList paths);
    // Removes a music folder (step 3).
    QCoro::Task<> removeFolder(QString path);
    // The folder chooser of step 3.
    QCoro::Task<> addFolder();

    // The music folders that step 3 lists and builds on: those that exist (the default
    // folder is offered even where there is none).
    QStringList shownDirs() const;

    // The label of the primary button on the present step.
    QString primaryLabel() const;

    // Tests replace the broad-folder question.
    std::function<QCoro::Task<bool>(QString)> confirmBroad;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* stepContent(QWidget* parent);

    std::function<void()> _onDone;
    QPointer<DesktopAdapter> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    int _step = 1;
    bool _startAtLogin = false;
    bool _hooked = false;
    bool _inviteWaiting = false;
    QWidget* _scroll = nullptr;
    QWidget* _card = nullptr;
};

}  // namespace orlun
