// The settings screen's folder rows: the "Folders to include" picker over real folders and
// preferences, the receive-folder row and its change flow, and the licences dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

#include "core/clock.h"
#include "core/path_key.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_theme.h"
#include "widgets/overlay_dialog.h"
#include "support/wait_for.h"
#include "ui/settings/excluded_picker.h"
#include "ui/settings/settings_view.h"
#include "support/wait_until.h"

namespace orlun {
namespace {

// Runs the settings screen against real folders in a temporary directory, an in-memory preference
// store and a song list supplied by the test. The fixture swaps the two questions a user would
// answer, picking a folder and confirming it, for callbacks that read and record fixture fields,
// so a test sets those fields first and then drives the view. Detached flows and row updates
// finish later on the event loop, so their results are polled with settle before they are read.
// The language and the sync hooks outlive a single test and have to be put back.
void touch(const QString& path) {
    // QFile creates the file but not its directories, so the parents have to exist before the
    // open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its body
    // carries on after the call.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Hands the result back instead of asserting, so the caller's ASSERT_TRUE can end the test itself
// when the wait runs out.
bool settle(const std::function<bool()>& done) {
    return test::waitUntil(done);
}

// The search is recursive, so labels nested in rows and dialogs are found too. Callers use
// contains on the list, which matches a label's whole text and never a part of it.
QStringList rowTexts(QWidget* view) {
    QStringList out;
    for (QLabel* l : view->findChildren<QLabel*>()) out << l->text();
    return out;
}

class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        // The folder library takes its music folders from this stored list when it loads, so the
        // list is written before load is called.
        store.setStringList(QStringLiteral("win.musicDirs"), {root + QStringLiteral("/Music")});
        folders = std::make_unique<FolderLibrary>(media, store, clock);
        folders->setCachePath(std::nullopt);
        folders->load();
        // Each call reads songPaths afresh and counts itself in reloads, so a test can fill the
        // list before a reload and later prove that another one happened. Ids follow the position
        // in the list: three paths get 1, 2 and 3.
        media.setTrackSource([this]() -> QCoro::Task<TrackMaps> {
            ++reloads;
            TrackMaps maps;
            qint64 id = 1;
            for (const QString& p : songPaths) maps.push_back(shareTrackMap(Json{{"id", id++}, {"path", p.toStdString()}}));
            co_return maps;
        });
        // Loading is a coroutine; waiting for it here means no view is built on preferences that
        // are still being read.
        test::waitFor(prefs.load(store));
        window.resize(1200, 900);
        new DeskTheme(&window, false);
        services.library = &media;
        new AppScope(&window, &services);
        new DeskScope(&window, nullptr, folders.get(), &prefs, nullptr);
        // Empty hooks are the state before sync has started. A test that needs a running base sets
        // them before it makes its view.
        SettingsView::syncHooks() = {};
    }
    // The hooks are static and a test may have stored a lambda that captures the fixture, so they
    // are emptied before the fixture is destroyed.
    void TearDown() override { SettingsView::syncHooks() = {}; }

    // The window owns the view as its Qt parent, so a test need not delete it. The view's two
    // questions are replaced before it is shown, which keeps the flows from waiting for a person.
    SettingsView* makeView() {
        auto* view = new SettingsView(1000, &window);
        view->resize(1000, 900);
        // Logs every question with its kind, in the order asked, then says yes unless the path is
        // listed in refuse. For example, a receive folder /a is logged as "receive:/a".
        view->confirmBroad = [this](QString path, bool forReceive) -> QCoro::Task<bool> {
            asked << (forReceive ? QStringLiteral("receive:") : QStringLiteral("music:")) + path;
            co_return !refuse.contains(path);
        };
        // An empty picked stands for a user who closes the folder chooser without choosing.
        view->pickFolder = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return picked; };
        window.show();
        return view;
    }

    // Declared first and so destroyed last: the directory is removed only after the objects that
    // work with it are gone.
    QTemporaryDir tmp;
    QString root;
    MemoryPrefStore store;
    ManualClock clock;
    MediaLibrary media;
    std::unique_ptr<FolderLibrary> folders;
    DesktopPrefs prefs{nullptr};
    AppServices services;
    // Declared after the library, preferences and services, so it is destroyed before them and
    // takes the scopes and views that point to them along.
    QWidget window;
    QStringList songPaths;
    int reloads = 0;
    QStringList asked;
    QStringList refuse;
    std::optional<QString> picked;
};

// The receive row has three readings. Before sync starts it shows the waiting text whatever is
// stored. After that it shows the folder in use, and adds a second line only when a different
// folder is stored; "/m/Orlun/" counts as the same folder as "/m/Orlun".
TEST(SettingsViewTexts, RowAndCountTexts) {
    setEnglish(true);
    struct Case {
        bool started;
        QString inUse, stored, text;
    } cases[] = {
        {false, "/m/Orlun", "/x", "Starting sync"},
        {true, "/m/Orlun", "", "/m/Orlun"},
        {true, "/m/Orlun", "/m/Orlun/", "/m/Orlun"},
        {true, "/m/Orlun", "/d/In", "/m/Orlun\nFrom the next start: /d/In"},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingsView::receiveDirText(c.started, c.inUse, c.stored), c.text) << c.stored.toStdString();
    EXPECT_EQ(SettingsView::excludedText(2), QStringLiteral("2 excluded"));
    EXPECT_EQ(SettingsView::excludedText(0), QStringLiteral("All"));
    EXPECT_EQ(ExcludedPicker::songCountText(1), QStringLiteral("1 song"));
    EXPECT_EQ(ExcludedPicker::songCountText(0), QStringLiteral("0 songs"));
    EXPECT_TRUE(SettingsView::licencesText().startsWith(QStringLiteral("Orlun Player ")));
    setEnglish(false);
    EXPECT_EQ(SettingsView::receiveDirText(true, "/a", "/b"), QStringLiteral("/a\n次に起動したときから: /b"));
    EXPECT_EQ(SettingsView::receiveDirText(false, "/a", ""), QStringLiteral("同期の準備中"));
    EXPECT_EQ(ExcludedPicker::songCountText(3), QStringLiteral("3 曲"));
    EXPECT_EQ(SettingsView::excludedText(2), QStringLiteral("2 個"));
    // The checks above are EXPECTs, which carry on after a failure, so a wrong text does not skip
    // this reset and leave later tests in Japanese.
    setEnglish(true);
}

TEST_F(SettingsViewTest, CandidatesAreTheDirectSubfoldersSortedWithoutCase) {
    touch(root + "/Music/rock/a.mp3");
    touch(root + "/Music/Jazz/b.mp3");
    touch(root + "/Music/loose.mp3");
    touch(root + "/Second/Ambient/Deep/c.mp3");
    QDir().mkpath(root + "/Music/Rock Live");
    // The loose file, the nested Deep folder and the missing root add nothing, while the empty
    // "Rock Live" is listed. A case-sensitive sort would put "Rock Live" before "rock", because
    // capitals come first.
    EXPECT_EQ(ExcludedPicker::candidatesOf({root + "/Music", root + "/Second", root + "/Missing"}),
              (QStringList{root + "/Music/Jazz", root + "/Music/rock", root + "/Music/Rock Live", root + "/Second/Ambient"}));
    const QList<Track> tracks = [&] {
        QList<Track> out;
        for (const QString& p : {root + "/Music/rock/a.mp3", root + "/Music/rock/sub/b.mp3", root + "/Music/rocks/c.mp3"}) {
            Track t;
            t.path = p;
            out << t;
        }
        return out;
    }();
    // The match ends at a folder boundary: rock/a.mp3 and rock/sub/b.mp3 count, rocks/c.mp3 does
    // not, although its path starts with the same letters. The tracks exist only in memory, so the
    // count reads no files.
    EXPECT_EQ(ExcludedPicker::songsUnder(tracks, root + "/Music/rock"), 2);
    EXPECT_EQ(ExcludedPicker::songsUnder(tracks, root + "/Music/rock/"), 2);
    EXPECT_EQ(ExcludedPicker::songsUnder(tracks, root + "/Music/Jazz"), 0);
}

TEST_F(SettingsViewTest, PickerStoresTheExcludedFoldersAndReloadsOnSave) {
    touch(root + "/Music/Rock/a.mp3");
    touch(root + "/Music/Jazz/b.mp3");
    // Rock/c.mp3 is never created on disk, so the count of 2 expected below can only come from the
    // loaded songs.
    songPaths = {root + "/Music/Rock/a.mp3", root + "/Music/Rock/c.mp3", root + "/Music/Jazz/b.mp3"};
    test::waitFor(media.reload());
    SettingsView* view = makeView();
    EXPECT_TRUE(rowTexts(view).contains(QStringLiteral("All")));

    // Cancel keeps everything.
    startDetached(view->pickExcluded());
    ASSERT_TRUE(settle([&] { return window.findChild<ExcludedPicker*>() != nullptr; }));
    auto* picker = window.findChild<ExcludedPicker*>();
    EXPECT_EQ(picker->candidates(), (QStringList{root + "/Music/Jazz", root + "/Music/Rock"}));
    picker->setIncluded(root + "/Music/Rock", false);
    picker->done(false);
    // That nothing was stored cannot be polled for, so the event loop simply gets a moment to
    // finish the cancelled flow before the check.
    QTest::qWait(20);
    EXPECT_TRUE(prefs.excludedDirs().isEmpty());

    // The library has already been loaded once, so the save is judged by a rise above this number
    // and not by the number itself.
    const int before = reloads;
    startDetached(view->pickExcluded());
    ASSERT_TRUE(settle([&] { return window.findChild<ExcludedPicker*>() != nullptr; }));
    picker = window.findChild<ExcludedPicker*>();
    // Unticking through the box shows the count of the folder's loaded songs.
    QCheckBox* rock = nullptr;
    for (auto* box : picker->findChildren<QCheckBox*>()) {
        EXPECT_TRUE(box->isChecked());
        if (box->property("folder").toString().endsWith(QStringLiteral("/Rock"))) rock = box;
    }
    ASSERT_NE(rock, nullptr);
    rock->click();
    ASSERT_TRUE(settle([&] { return rowTexts(picker).contains(QStringLiteral("2 songs")); }));
    EXPECT_FALSE(picker->isIncluded(root + "/Music/Rock"));
    picker->done(true);
    ASSERT_TRUE(settle([&] { return reloads > before; }));
    // The preference holds the folder's path key and not the path as written, so the expected
    // value goes through pathKey as well.
    EXPECT_EQ(prefs.excludedDirsInOrder(), QStringList{pathKey(root + "/Music/Rock")});
    ASSERT_TRUE(settle([&] { return rowTexts(view).contains(QStringLiteral("1 excluded")); }));

    // Ticking it again removes it from the set.
    startDetached(view->pickExcluded());
    ASSERT_TRUE(settle([&] { return window.findChild<ExcludedPicker*>() != nullptr; }));
    picker = window.findChild<ExcludedPicker*>();
    // The second picker is built from the stored set, so the folder left out before has to start
    // unticked.
    EXPECT_FALSE(picker->isIncluded(root + "/Music/Rock"));
    picker->setIncluded(root + "/Music/Rock", true);
    picker->done(true);
    ASSERT_TRUE(settle([&] { return prefs.excludedDirs().isEmpty(); }));
}

// A folder's name is shown as it is, in its label and its tooltip.
TEST_F(SettingsViewTest, PickerShowsFolderNamesAsPlainText) {
    const QString odd = root + QStringLiteral("/Music/<b>Bold<i> & Co");  // one folder: no "/" in its name
    QDir().mkpath(odd);
    SettingsView* view = makeView();
    startDetached(view->pickExcluded());
    ASSERT_TRUE(settle([&] { return window.findChild<ExcludedPicker*>() != nullptr; }));
    auto* picker = window.findChild<ExcludedPicker*>();
    QLabel* name = nullptr;
    for (QLabel* l : picker->findChildren<QLabel*>()) {
        // The name label is recognised by having a tooltip; the test makes a single folder, so
        // there is one name to find.
        if (!l->toolTip().isEmpty()) name = l;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    QTextDocument tip;
    // Reading the tooltip as HTML has to give the path back. Without escaping, the tags would be
    // taken as markup and vanish from the plain text.
    tip.setHtml(name->toolTip());
    EXPECT_EQ(tip.toPlainText(), odd);
    picker->done(false);
}

TEST_F(SettingsViewTest, PickerWithoutSubfoldersSaysSo) {
    // The music folder itself exists, so the message is tested for an empty folder and not for a
    // missing one.
    QDir().mkpath(root + "/Music");
    SettingsView* view = makeView();
    startDetached(view->pickExcluded());
    ASSERT_TRUE(settle([&] { return window.findChild<ExcludedPicker*>() != nullptr; }));
    auto* picker = window.findChild<ExcludedPicker*>();
    EXPECT_TRUE(rowTexts(picker).contains(QStringLiteral("No folders inside your music folders")));
    picker->done();
}

TEST_F(SettingsViewTest, ReceiveRowWaitsForTheSyncBase) {
    SettingsView* view = makeView();
    QApplication::processEvents();
    EXPECT_TRUE(rowTexts(view).contains(QStringLiteral("Starting sync")));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("receiveChange")), nullptr);
}

TEST_F(SettingsViewTest, ChangingTheReceiveFolderAddsFoldersAndStoresTheChoice) {
    const QString inUse = root + "/Old/Orlun";
    // The song file makes the old folder worth keeping, which is why the flow goes on to ask about
    // it as a music folder.
    touch(inUse + "/peer/song.mp3");
    QDir().mkpath(root + "/Music");
    SettingsView::syncHooks().started = [] { return true; };
    // The path is captured by value because the hook stays set until TearDown, when this test's
    // locals are already gone.
    SettingsView::syncHooks().receiveDir = [inUse] { return inUse; };

    // Both lists are compared in order. In the first case the music folders go from Music to
    // Music, New, Old/Orlun, because the chosen folder is settled before the old one is offered.
    struct Case {
        QString chosen;
        QStringList refuse;
        QStringList added;   // appended to the music folders
        QStringList asked;
    } cases[] = {
        // A folder outside the music folders; the old one still holds songs.
        {root + "/New", {}, {root + "/New", inUse}, {"receive:" + root + "/New", "music:" + inUse}},
        // The old folder refused as a music folder.
        {root + "/New", {inUse}, {root + "/New"}, {"receive:" + root + "/New", "music:" + inUse}},
        // Inside a music folder: nothing is added but the old folder.
        {root + "/Music/In", {}, {inUse}, {"receive:" + root + "/Music/In", "music:" + inUse}},
        // The chosen folder refused: nothing changes.
        {root + "/Never", {root + "/Never"}, {}, {"receive:" + root + "/Never"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // The previous case may have added folders and stored a choice, so each case starts again
        // from one music folder and no receive folder.
        store.setStringList(QStringLiteral("win.musicDirs"), {root + "/Music"});
        folders->load();
        prefs.setReceiveDir(QString());
        asked.clear();
        refuse = c.refuse;
        picked = c.chosen;
        SettingsView* view = makeView();
        QApplication::processEvents();
        EXPECT_TRUE(rowTexts(view).contains(inUse));
        ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("receiveChange")), nullptr);
        test::waitFor(view->changeReceiveDir());
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(folders->musicDirs(), QStringList{root + "/Music"} + c.added);
        // Only a refusal of the chosen folder stops the choice. In the second case the old folder
        // is refused and New is stored all the same.
        const bool stored = !c.refuse.contains(c.chosen);
        EXPECT_EQ(prefs.receiveDir(), stored ? c.chosen : QString());
        if (stored) {
            ASSERT_TRUE(settle([&] {
                return rowTexts(view).contains(inUse + QStringLiteral("\nFrom the next start: ") + c.chosen);
            }));
        }
        // Without this the views of earlier cases would stay in the window and go on following the
        // shared preferences during the next case.
        delete view;
    }
}

TEST_F(SettingsViewTest, NoPickedFolderChangesNothing) {
    SettingsView::syncHooks().started = [] { return true; };
    SettingsView::syncHooks().receiveDir = [this] { return root + "/Orlun"; };
    SettingsView* view = makeView();
    picked.reset();
    // With nothing picked the flow ends before its first question, so the log stays empty as well
    // as the preference.
    test::waitFor(view->changeReceiveDir());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(prefs.receiveDir().isEmpty());
}

TEST_F(SettingsViewTest, LicencesDialogShowsTheVersion) {
    SettingsView* view = makeView();
    view->showLicences();
    // The dialog is looked up without polling, so showLicences has to create it before it returns.
    auto* dialog = window.findChild<OverlayDialog*>(QStringLiteral("licencesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(rowTexts(dialog).contains(QStringLiteral("Open-source licenses")));
    dialog->done();
}

}  // namespace
}  // namespace orlun
