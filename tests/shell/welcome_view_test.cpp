// The welcome flow as the user sees it: the page's two tones around the card on every step
// (nothing left from the step before, nothing drawn above the card), and the music folders
// that step 3 offers.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library/music_dir.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "shell/desk_title_bar.h"
#include "widgets/or_palette.h"
#include "shell/welcome_view.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

struct FirstRun {
    QTemporaryDir dir;
    MemoryPrefStore store;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    DesktopPrefs prefs{nullptr};
    FirstRun() {
        folders.setCachePath(dir.filePath(QStringLiteral("cache.json")));
        folders.load();
        test::waitFor(prefs.load(store));
    }
    WelcomeDeps deps(AnimalRowMaker animals = {}) {
        WelcomeDeps d;
        d.folders = &folders;
        d.prefs = &prefs;
        d.newInvite = [] {};
        d.animals = std::move(animals);
        return d;
    }
    QString mkdir(const QString& name) {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

// How far a colour is from another, summed over the channels.
int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether `c` is the page's tone under some part of the card's shadow: the tone blended
// toward the shadow colour #0F2433 by one amount (at most its 30 % alpha) in every channel.
bool toneOrShadow(QColor c, QColor tone) {
    const QColor ink(0x0F, 0x24, 0x33);
    const double a = double(tone.red() - c.red()) / (tone.red() - ink.red());
    if (a < -0.02 || a > 0.32) return false;
    auto blend = [a](int t, int s) { return t + (s - t) * a; };
    return std::abs(blend(tone.green(), ink.green()) - c.green()) <= 4 &&
           std::abs(blend(tone.blue(), ink.blue()) - c.blue()) <= 4;
}

// Pixels of the page outside the card that are neither of its two tones nor those tones
// under the card's shadow: what an earlier step or another layer left.
int strayPixels(const QImage& shot, QRect card) {
    const QImage img = shot.convertToFormat(QImage::Format_ARGB32);
    const QColor left(0x93, 0xD0, 0xEC), right(0x68, 0xB4, 0xDE);
    int stray = 0;
    for (int y = int(DeskTitleBar::barHeight) + 1; y < img.height(); y += 3) {
        for (int x = 0; x < img.width(); x += 3) {
            if (card.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
            if (!toneOrShadow(img.pixelColor(x, y), x < img.width() / 2 ? left : right)) ++stray;
        }
    }
    return stray;
}

TEST(WelcomeDrawing, EveryStepShowsTheCardOnTheTwoTonePage) {
    setEnglish(true);
    FirstRun f;
    test::ThemedWindow w({1100, 720});
    auto* welcome = new WelcomeView([] {}, f.deps(), w.window.get());
    welcome->resize(1100, 720);
    w.show();
    for (int step = 1; step <= 5; ++step) {
        ASSERT_EQ(welcome->step(), step);
        QApplication::processEvents();
        auto* card = welcome->findChild<QWidget*>(QStringLiteral("welcomeCard"));
        ASSERT_NE(card, nullptr);
        const QRect box(card->mapTo(w.window.get(), QPoint(0, 0)), card->size());
        EXPECT_EQ(box.width(), 560);
        EXPECT_NEAR(box.center().x(), 550, 1) << step;
        const QImage shot = w.window->grab().toImage();
        EXPECT_EQ(strayPixels(shot, box), 0) << "step " << step;
        // The card's shadow darkens the page just below it.
        const QPoint below(box.center().x() - 100, box.bottom() + 12);
        if (below.y() < shot.height()) {
            EXPECT_GT(distance(shot.pixelColor(below), QColor(0x93, 0xD0, 0xEC)), 20) << step;
        }
        // The card itself is drawn in the surface colour (white in the light palette).
        EXPECT_LE(distance(shot.pixelColor(box.left() + 8, box.top() + box.height() / 2), Qt::white), 3);
        if (step < 5) test::waitFor(welcome->next());
    }
}

// Back and forth leaves no trace of an earlier step: only the current step's primary button
// and one card exist.
TEST(WelcomeDrawing, AStepReplacesTheOneBefore) {
    setEnglish(true);
    FirstRun f;
    test::ThemedWindow w({1100, 720});
    auto* welcome = new WelcomeView([] {}, f.deps(), w.window.get());
    welcome->resize(1100, 720);
    w.show();
    test::waitFor(welcome->next());
    test::waitFor(welcome->next());
    test::waitFor(welcome->next());
    welcome->back();
    test::waitFor(welcome->next());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(welcome->findChildren<QWidget*>(QStringLiteral("welcomeCard")).size(), 1);
    EXPECT_EQ(welcome->findChildren<QWidget*>(QStringLiteral("welcomePrimary")).size(), 1);
}

// Step 3's folders and step 4's login switch sit in boxes with a 1 px border in the line
// colour; the login box keeps 14 px inside on the left and 4 px above and below.
TEST(WelcomeDrawing, FoldersAndTheLoginSwitchSitInBorderedBoxes) {
    setEnglish(true);
    FirstRun f;
    f.folders.setDirs({f.mkdir(QStringLiteral("Music"))});
    test::ThemedWindow w({1100, 720});
    auto* welcome = new WelcomeView([] {}, f.deps(), w.window.get());
    welcome->resize(1100, 720);
    w.show();
    const QColor line = OrPalette::of(welcome).border;
    const auto checkBorder = [&](const char* name) -> QWidget* {
        QApplication::processEvents();
        auto* box = welcome->findChild<QWidget*>(QString::fromLatin1(name));
        if (box == nullptr) {
            ADD_FAILURE() << name << " is missing";
            return nullptr;
        }
        const QRect r(box->mapTo(w.window.get(), QPoint(0, 0)), box->size());
        const QImage shot = w.window->grab().toImage();
        EXPECT_LE(distance(shot.pixelColor(r.left(), r.center().y()), line), 12) << name;
        EXPECT_LE(distance(shot.pixelColor(r.center().x(), r.top()), line), 12) << name;
        EXPECT_LE(distance(shot.pixelColor(r.center().x(), r.bottom()), line), 12) << name;
        // The corners are rounded: the outermost corner pixel is the card's surface.
        EXPECT_LE(distance(shot.pixelColor(r.topLeft()), Qt::white), 3) << name;
        return box;
    };
    test::waitFor(welcome->next());
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 3);
    checkBorder("welcomeFolderList");
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 4);
    QWidget* login = checkBorder("welcomeLoginBox");
    ASSERT_NE(login, nullptr);
    auto* label = login->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry().left(), 14);
    const QRect content = login->layout()->contentsRect();
    EXPECT_EQ(content.top(), 4);
    EXPECT_EQ(login->height() - content.bottom() - 1, 4);
}

// A stand-in row that records where the view puts it and which animals it wakes.
class RecordingRow : public AnimalRow {
public:
    using AnimalRow::AnimalRow;
    void placeCells(QPointF topLeft, double cellWidth, double cellHeight) override {
        cells = QRectF(topLeft, QSizeF(cellWidth, cellHeight));
    }
    void setAnimalColor(QColor c) override { color = c; }
    void setStill(bool) override {}
    void wake(int index) override { woken.push_back(index); }
    QRectF cells;
    QColor color;
    std::vector<int> woken;
};

TEST(WelcomeAnimals, TheRowRunsAlongTheBottomOfHighPages) {
    struct Case {
        QSize window;
        bool shown;
        QRectF firstCell;
    };
    // The page lies under the 32 px title bar; the row is 20 px above its bottom.
    const Case cases[] = {
        {{1100, 720}, true, QRectF(550 - 4 * 104, 720 - 20 - 56, 104, 56)},
        {{880, 652}, true, QRectF(440 - 4 * 104, 652 - 20 - 56, 104, 56)},
        {{600, 700}, true, QRectF(300 - 4 * 69, 700 - 20 - 56 * 69 / 104.0, 69, 56 * 69 / 104.0)},
        {{1100, 651}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
        FirstRun f;
        RecordingRow* row = nullptr;
        auto* welcome = new WelcomeView([] {}, f.deps([&](QWidget* parent, AnimalRowGait gait) {
            EXPECT_EQ(gait, AnimalRowGait::walk);
            return row = new RecordingRow(parent);
        }));
        std::unique_ptr<WelcomeView> owner(welcome);
        welcome->resize(c.window);
        welcome->show();
        ASSERT_EQ(welcome->animals(), row);
        EXPECT_EQ(row->isVisibleTo(welcome), c.shown);
        if (!c.shown) continue;
        EXPECT_NEAR(row->cells.left(), c.firstCell.left(), 1e-9);
        EXPECT_NEAR(row->cells.top(), c.firstCell.top(), 1e-9);
        EXPECT_NEAR(row->cells.width(), c.firstCell.width(), 1e-9);
        EXPECT_NEAR(row->cells.height(), c.firstCell.height(), 1e-9);
        EXPECT_EQ(row->color, QColor(Qt::white));
    }
}

TEST(WelcomeAnimals, EachChangeOfStepWakesThreeAnimalsFurtherOn) {
    FirstRun f;
    RecordingRow* row = nullptr;
    std::unique_ptr<WelcomeView> welcome(new WelcomeView(
        [] {}, f.deps([&](QWidget* parent, AnimalRowGait) { return row = new RecordingRow(parent); })));
    welcome->confirmBroad = [](QString) -> QCoro::Task<bool> { co_return true; };
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->woken.empty());
    test::waitFor(welcome->next());  // step 2
    test::waitFor(welcome->next());  // step 3
    welcome->back();                 // step 2
    welcome->back();                 // step 1
    test::waitFor(welcome->next());  // step 2
    test::waitFor(welcome->next());  // step 3
    test::waitFor(welcome->next());  // step 4
    test::waitFor(welcome->next());  // step 5
    EXPECT_EQ(row->woken, (std::vector<int>{6, 7, 0, 1, 2, 3, 6, 7, 0, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST(WelcomeFolders, AMissingDefaultFolderIsNotOffered) {
    setEnglish(true);
    FirstRun f;
    const QStringList initial = f.folders.musicDirs();
    ASSERT_EQ(initial, QStringList{defaultMusicDir()});
    if (QFileInfo(defaultMusicDir()).isDir()) GTEST_SKIP() << "this home has a Music folder";
    test::ThemedWindow w({1100, 720});
    auto* welcome = new WelcomeView([] {}, f.deps(), w.window.get());
    welcome->confirmBroad = [](QString) -> QCoro::Task<bool> { co_return true; };
    test::waitFor(welcome->next());
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 3);
    EXPECT_TRUE(welcome->shownDirs().isEmpty());
    for (const QLabel* label : welcome->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("/Music"))) << label->text().toStdString();
    }
    // A dropped folder is stored alone, without the folder that is not there.
    const QString songs = f.mkdir(QStringLiteral("Songs"));
    test::waitFor(welcome->onDrop({songs}));
    EXPECT_EQ(f.store.getStringList(QStringLiteral("win.musicDirs")), QStringList{songs});
    EXPECT_EQ(welcome->shownDirs(), QStringList{songs});
}

TEST(WelcomeTexts, NetworkNotesAgree) {
    for (bool english : {true, false}) {
        setEnglish(english);
        FirstRun f;
        test::ThemedWindow w({1100, 720});
        auto* welcome = new WelcomeView([] {}, f.deps(), w.window.get());
        QStringList texts;
        auto collect = [&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const QLabel* label : welcome->findChildren<QLabel*>()) texts << label->text();
        };
        collect();
        test::waitFor(welcome->next());
        collect();
        const QString all = texts.join(QLatin1Char('\n'));
        // No step says that nothing at all goes over the internet while another names an
        // update check that does.
        if (english) {
            EXPECT_FALSE(all.contains(QStringLiteral("Nothing goes over the internet")));
            EXPECT_TRUE(all.contains(QStringLiteral("Songs and sync data never go over the internet")));
            EXPECT_TRUE(all.contains(QStringLiteral("only when you ask for a check or turn on automatic checks")));
        } else {
            EXPECT_TRUE(all.contains(QStringLiteral("曲や同期のデータはインターネットを経由しません")));
            EXPECT_TRUE(all.contains(QStringLiteral("自動確認をオンにしたときだけ接続します")));
        }
    }
    setEnglish(true);
}

}  // namespace
}  // namespace orlun
