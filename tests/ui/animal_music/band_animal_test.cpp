/*
 * Runs a BandAnimal widget in an 800 x 600 window, with a player over a fake audio engine and a
 * manual clock, so delays and frames pass only when a test advances them. The fixture's services
 * point at one settings object loaded from an in-memory store. Tests build the widget with make(),
 * send it clicks, hover events or menu choices, and read the result back from the settings, the
 * overlay layer, the navigation, or the rules and view the widget exposes. SetUp picks English
 * each time because labels are compared as text.
 */
#include "ui/animal_music/band_animal.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/dual_text.h"
#include "core/pref_store.h"
#include "rules_player.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "support/themed_window.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animals/animal_kind.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/menu_panel.h"
#include "widgets/overlay_layer.h"

namespace orlun {
namespace {

struct BandAnimalTest : ::testing::Test {
    test::RulesPlayer p;
    MemoryPrefStore store;
    // Takes its clock from p, so p has to be declared above it: members are built in the order
    // they are declared.
    AppSettings settings{p.frames.clock()};
    test::ThemedWindow w{{800, 600}};
    DeskNav nav{DeskPlayFn{}};
    AppServices services;

    void SetUp() override {
        setEnglish(true);
        settings.load(store);
        settings.setAnimal(QStringLiteral("cat"));
        services.player = &p.player;
        services.settings = &settings;
        new DeskNavScope(w.window.get(), &nav);
        w.show();
    }
    void TearDown() override {
        // Clears menus a test left open while the window still exists. The tooltip goes too: it is
        // shared by the whole application, and one still visible would upset the next test that
        // expects none.
        for (QWidget* e : OverlayLayer::of(w.window.get()).entries()) delete e;
        QToolTip::hideText();
    }
    // The window is the parent and deletes the widget, so tests need not. The fixed corner (100,
    // 400) is what the window coordinates in the tests are worked out from.
    BandAnimal* make(const QString& kind) {
        auto* a = new BandAnimal(services, kind, QColor::fromRgba(0xFF7FD6FF), w.window.get());
        a->setGeometry(QRect(QPoint(100, 400), BandAnimal::spotSize));
        a->show();
        return a;
    }
    // Gathers every checked label, so comparing with a one-entry list proves both that the right
    // entry is marked and that no other one is.
    static QStringList checked(const QList<DeskMenuItem>& items) {
        QStringList out;
        for (const DeskMenuItem& item : items)
            if (item.icon == DeskIcons::check()) out << item.label;
        return out;
    }
};

TEST_F(BandAnimalTest, BandHasAnimalFromHeightAndSetting) {
    EXPECT_TRUE(bandHasAnimal(settings, 300));
    EXPECT_FALSE(bandHasAnimal(settings, 299.5));
    // Every ordered comparison with NaN is false: "height >= 300" rejects it, while a check turned
    // round to "not below 300" would let it through.
    EXPECT_FALSE(bandHasAnimal(settings, std::numeric_limits<double>::quiet_NaN()));
    settings.setAnimal(QString());
    EXPECT_FALSE(bandHasAnimal(settings, 1000));

    MemoryPrefStore randomStore;
    randomStore.setString(QStringLiteral("animal"), QStringLiteral("random"));
    AppSettings random(p.frames.clock());
    random.load(randomStore);
    EXPECT_TRUE(bandHasAnimal(random, 300));  // no pick yet: the cat is shown
}

TEST_F(BandAnimalTest, NeedsThePlayerAndTheSettings) {
    AppServices partial;
    partial.settings = &settings;
    // One service is missing in each half of the test. The constructor throws, so the unnamed
    // object never comes to exist and needs no cleanup.
    EXPECT_THROW(BandAnimal(partial, QStringLiteral("cat"), Qt::white), std::invalid_argument);
    partial = AppServices{};
    partial.player = &p.player;
    EXPECT_THROW(BandAnimal(partial, QStringLiteral("cat"), Qt::white), std::invalid_argument);
}

TEST_F(BandAnimalTest, MenuChecksTheKindTheIdResolvesTo) {
    BandAnimal* a = make(QStringLiteral("dog"));
    QList<DeskMenuItem> items = a->menuItems();
    // None, random, eight kinds at 2 to 9, a separator at 10 and the design entry at 11. Tests
    // here pick entries by these positions, so a new kind shifts the last two.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0].label, QStringLiteral("None"));
    EXPECT_EQ(items[1].label, QStringLiteral("Random (per song)"));
    const QStringList kinds{"Cat", "Chubby cat", "Shiba", "Dachshund",
                            "Hamster", "Rabbit", "Hedgehog", "Duck"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(items[2 + i].label, kinds[i]);
    EXPECT_TRUE(items[10].separator);
    EXPECT_FALSE(items[10].enabled);
    EXPECT_EQ(items[11].label, QStringLiteral("Change design…"));
    for (const DeskMenuItem& item : items) EXPECT_FALSE(item.danger);
    // The settings still say "cat" here; the mark follows the kind the widget was given, and "dog"
    // resolves to the Shiba.
    EXPECT_EQ(checked(items), QStringList{QStringLiteral("Shiba")});
    EXPECT_EQ(BandAnimal::menuHeader(), QStringLiteral("Animal"));

    a->setConfig(QStringLiteral("unicorn"), Qt::red);
    EXPECT_EQ(checked(a->menuItems()), QStringList{QStringLiteral("Cat")});

    // With "random" in the settings the widget's own kind no longer counts: only the random entry
    // is marked.
    settings.setAnimal(QStringLiteral("random"));
    EXPECT_EQ(checked(a->menuItems()), QStringList{QStringLiteral("Random (per song)")});

    setEnglish(false);
    // Asked for again because the list already held keeps its English labels.
    items = a->menuItems();
    EXPECT_EQ(items[0].label, QStringLiteral("なし"));
    EXPECT_EQ(items[1].label, QStringLiteral("ランダム（曲ごと）"));
    EXPECT_EQ(items[4].label, QStringLiteral("柴犬"));
    EXPECT_EQ(items[11].label, QStringLiteral("デザインを変更…"));
    EXPECT_EQ(BandAnimal::menuHeader(), QStringLiteral("走る動物"));
    EXPECT_EQ(BandAnimal::tooltipText(), QStringLiteral("押すと跳ぶ・右クリックで動物を選ぶ"));
    setEnglish(true);
}

TEST_F(BandAnimalTest, MenuEntriesSetTheAnimalOrGoToTheDesignView) {
    BandAnimal* a = make(QStringLiteral("cat"));
    QSignalSpy changed(&settings, &AppSettings::changed);
    QList<DeskMenuItem> items = a->menuItems();
    items[2].onTap();  // the cat, already chosen: written again, one notification
    EXPECT_EQ(settings.animal(), QStringLiteral("cat"));
    EXPECT_EQ(changed.count(), 1);
    // The stored id is "dachs", not the label "Dachshund", and it reaches the store at once,
    // without a separate save.
    items[5].onTap();
    EXPECT_EQ(settings.animal(), QStringLiteral("dachs"));
    EXPECT_EQ(store.getString(QStringLiteral("animal")), QStringLiteral("dachs"));
    items[0].onTap();
    EXPECT_EQ(settings.animal(), QString());
    items[11].onTap();
    EXPECT_EQ(nav.place(), DeskPlace(DeskSection::design));
}

TEST_F(BandAnimalTest, RightClickOpensTheMenuAtThePointerAndAClickJumps) {
    BandAnimal* a = make(QStringLiteral("cat"));
    const int before = openMenuCount();
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(openMenuCount(), before);
    EXPECT_EQ(a->rules().controller().requestedAct, QStringLiteral("jump"));

    QTest::mouseClick(a, Qt::RightButton, {}, QPoint(10, 20));
    ASSERT_EQ(openMenuCount(), before + 1);
    auto* menu = qobject_cast<DeskMenu*>(OverlayLayer::of(w.window.get()).top());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->mainPanel()->header(), QStringLiteral("Animal"));
    // QRect's right() and bottom() lie one pixel inside the real edge, hence the + 1 in the checks
    // below. The left edge is the widget's x of 100 plus the click's 10.
    const QRect panel = menu->mainPanel()->geometry();
    EXPECT_EQ(panel.left(), 110);
    EXPECT_EQ(panel.width(), 220);
    // Too tall to open downwards from y 420: moved up, 4 px inside the window.
    EXPECT_LE(panel.bottom() + 1, 600 - 4);
    EXPECT_GE(panel.top(), 4);

    // Near the right edge the menu moves left to stay inside.
    menu->close();
    a->setGeometry(QRect(QPoint(680, 100), BandAnimal::spotSize));
    // The pointer is at x 780, and a panel 220 wide would end at 1000; to stay within 796 it has
    // to start at 576 or less.
    DeskMenu* right = a->showMenu(a->mapToGlobal(QPoint(100, 10)));
    EXPECT_LE(right->mainPanel()->geometry().right() + 1, 800 - 4);
}

TEST_F(BandAnimalTest, HoverReachesTheRulesAndTheTooltipWaitsOneSecond) {
    BandAnimal* a = make(QStringLiteral("cat"));
    const QPointF local(40, 20);
    // sendEvent does not take ownership, so these events can live on the stack and be sent more
    // than once.
    QEnterEvent enter(local, a->mapTo(w.window.get(), local), a->mapToGlobal(local));
    QEvent leave(QEvent::Leave);
    // Leaving before the second is up shows nothing.
    QCoreApplication::sendEvent(a, &enter);
    EXPECT_TRUE(a->rules().engine().hover);
    p.frames.clock().advance(500);
    QCoreApplication::sendEvent(a, &leave);
    EXPECT_FALSE(a->rules().engine().hover);
    // Now 1500 ms after the first enter: a delay that leaving had not cancelled would have run out
    // by now.
    p.frames.clock().advance(1000);
    EXPECT_FALSE(QToolTip::isVisible());

    QCoreApplication::sendEvent(a, &enter);
    EXPECT_TRUE(a->rules().engine().hover);
    // One millisecond short, then the last one, which pins the delay exactly and shows that the
    // second enter counts from zero.
    p.frames.clock().advance(BandAnimal::tooltipDelayMs - 1);
    EXPECT_FALSE(QToolTip::isVisible());
    p.frames.clock().advance(1);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Click to jump · right-click to choose"));
    QCoreApplication::sendEvent(a, &leave);
    EXPECT_FALSE(a->rules().engine().hover);
}

TEST_F(BandAnimalTest, ViewFollowsThePlayerAndTheRulesDriveIt) {
    BandAnimal* a = make(QStringLiteral("hamster"));
    // The view's parent is the window, so Qt would not delete it along with the animal by itself.
    // The QPointer turns null once the view is gone, which the last check relies on.
    QPointer<AnimalView> view = a->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), w.window.get());
    EXPECT_EQ(view->box().size(), QSizeF(112, 56));
    EXPECT_EQ(view->mapTo(w.window.get(), view->box().topLeft().toPoint()), QPoint(100, 400));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(view->options().running);

    p.playFrom(0);
    EXPECT_TRUE(view->options().running);
    EXPECT_EQ(view->options().controller, &a->rules().controller());
    // A spectrum goes in before each frame, so the rules have music to work on at every step.
    for (int i = 0; i < 60; ++i) {
        p.engine.sendFrame(QVector<float>(1024, 0.2f));
        p.frames.frame();
    }
    EXPECT_TRUE(view->ticking());
    EXPECT_TRUE(a->rules().controller().driven);
    EXPECT_EQ(a->rules().controller().gait, QStringLiteral("gallop"));

    // Emitted by hand to test only the link from the rules to the view, without bringing the rules
    // to a turn.
    Q_EMIT a->rules().facingChanged(true);
    EXPECT_TRUE(view->mirrored());
    Q_EMIT a->rules().facingChanged(false);
    EXPECT_FALSE(view->mirrored());

    p.run(p.player.pause());
    EXPECT_FALSE(view->options().running);
    delete a;  // takes its view along
    EXPECT_FALSE(view);
}

}  // namespace
}  // namespace orlun
