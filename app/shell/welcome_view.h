#pragma once
// The first-run screen: five steps on one card (what the player is, what sync does, the
// music folders, opening at login, pairing a phone). Each step stores what it chose when it
// acts; the flow ends through the done callback, which stores "win.welcomeDone".
// Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "widgets/animal_row.h"

namespace orlun {

class FolderLibrary;
class DesktopAdapter;
class DesktopPrefs;

struct WelcomeDeps {
    DesktopAdapter* desktop = nullptr;
    FolderLibrary* folders = nullptr;
    DesktopPrefs* prefs = nullptr;
    // Makes a fresh pairing invite; throws when sync cannot make one (not started yet).
    // Required.
    std::function<void()> newInvite;
    // Makes the row of walking animals along the bottom; an empty maker shows none.
    AnimalRowMaker animals;
};

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument without deps.newInvite.
    WelcomeView(std::function<void()> onDone, WelcomeDeps deps, QWidget* parent = nullptr);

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

    // The row of walking animals (none without a maker); shown on pages of 620 px and more.
    AnimalRow* animals() const noexcept { return _animals; }
    // The size of each animal's box on a page `pageWidth` wide.
    static QSizeF animalBox(double pageWidth);

    // Tests replace the broad-folder question.
    std::function<QCoro::Task<bool>(QString)> confirmBroad;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeAnimals();
    QWidget* stepContent(QWidget* parent);

    std::function<void()> _onDone;
    QPointer<DesktopAdapter> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    std::function<void()> _newInvite;
    AnimalRow* _animals = nullptr;
    int _animalsStep = 1;
    int _step = 1;
    bool _startAtLogin = false;
    bool _hooked = false;
    bool _inviteWaiting = false;
    QWidget* _scroll = nullptr;
    QWidget* _card = nullptr;
};

}  // namespace orlun
