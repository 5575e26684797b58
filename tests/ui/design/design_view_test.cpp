/*
 * Drives the design page with simulated mouse input and checks that a choice reaches the settings
 * object, the in-memory store behind it and what the page then shows as selected. Tests call
 * open() to build the page in a themed window, find a control by its row and name, and click it.
 * Page and test share one settings object, so a value set directly also has to show up on the
 * page. The helpers that search the page need open() first, since view is null until then.
 */
#include "ui/design/design_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cmath>
#include <numbers>

#include "core/dual_text.h"
#include "core/pref_store.h"
#include "playback/player_fixture.h"
#include "settings/app_settings.h"
#include "support/themed_window.h"
#include "ui/animal_view/animal_picker.h"
#include "ui/design/animal_placer.h"
#include "ui/design/design_chip.h"
#include "ui/design/design_dot.h"
#include "ui/design/player_thumb.h"
#include "ui/turntables/turntable.h"
#include "widgets/desk_nav.h"
#include "widgets/frame_clock.h"

namespace orlun {
namespace {

constexpr double pi = std::numbers::pi;

class DesignViewTest : public testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The fixture's own clock becomes the shared one before a page is built, so the widgets do
        // not depend on real frame timing.
        FrameClock::setShared(&frames);
        // Rows and chips are looked up by their English text, such as "Glow ring", so the language
        // is fixed before the page exists.
        setEnglish(true);
        settings.load(store);
    }
    void TearDown() override {
        // The order matters: the widgets go while the shared clock, the player and the engine they
        // were given still exist. The shared pointer is then cleared, because the clock it names
        // dies with this fixture.
        window.reset();
        FrameClock::setShared(nullptr);
        PlayerFixture::TearDown();
    }
    DesignView& open(double width = 1000) {
        // A second call replaces the window and the page in it, so tile, chip or placer pointers
        // fetched earlier must not be used after it.
        window = std::make_unique<test::ThemedWindow>(QSize(int(width), 900), true);
        SpinTurntableServices s;
        s.player = player.get();
        s.engine = &engine;
        s.settings = &settings;
        s.nav = &nav;
        s.sampleRateOf = [](qint64) -> std::optional<int> { return std::nullopt; };
        // The window is the parent and deletes the page; view only points at it.
        view = new DesignView(s, width, window->window.get());
        view->setGeometry(0, 0, int(width), 900);
        window->show();
        // Runs the events posted by show(), so geometry and visibility are settled before a test
        // reads them.
        QApplication::processEvents();
        return *view;
    }
    // The control of the row labelled `row` whose label is `name` (a chip or a dot).
    QWidget* control(const QString& row, const QString& name) {
        // Labels hidden within the page are skipped, so a row of another kind is not picked up by
        // mistake. When a matching row lacks the name, the search goes on, so two rows with the
        // same label can both be reached. The result is null when no row fits.
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() != row || !label->isVisibleTo(view)) continue;
            QWidget* r = label->parentWidget();
            for (auto* chip : r->findChildren<DesignChip*>())
                if (chip->label() == name) return chip;
            for (auto* dot : r->findChildren<DesignDot*>())
                if (dot->label() == name) return dot;
        }
        return nullptr;
    }
    // The row labels of the kind's details, in order.
    QStringList detailRows() {
        // Row labels are told apart from other labels by their width of 92. The minimum width is
        // tested too, as a fixed width shows there even before layout has run. The order is that
        // of the object tree, and hidden labels are not filtered out here.
        QStringList out;
        for (QLabel* label : view->details()->findChildren<QLabel*>())
            if (label->width() == 92 || label->minimumWidth() == 92) out << label->text();
        return out;
    }
    // Without a point the centre is clicked. QPoint(0, 0) counts as null, so the top left corner
    // cannot be asked for. The assertion for a null widget leaves only this helper; the calling
    // test runs on.
    void click(QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the window, declared after the store, settings,
    // navigation and clock, goes before them.
    MemoryPrefStore store;
    AppSettings settings{clock};
    DeskNav nav{DeskPlayFn{}};
    FrameClock frames{clock};
    std::unique_ptr<test::ThemedWindow> window;
    DesignView* view = nullptr;
};

TEST_F(DesignViewTest, KindTilesChooseTheKindAndItsDetailRows) {
    struct Case {
        int tile;
        PlayerKind kind;
        const char* stored;
        QStringList rows;
    };
    // Standard comes last, after DJ, so its click has to change the kind and cannot pass merely
    // because it was already set.
    const Case cases[] = {
        {1, PlayerKind::modern, "modern", {"Body", "Display", "Glow ring"}},
        {2, PlayerKind::wood, "wood", {"Color", "Glow ring"}},
        {3, PlayerKind::dj, "dj", {"Finish", "Glow", "Glow ring"}},
        {0, PlayerKind::standard, "standard", {"Body", "Glow"}},
    };
    open();
    QStringList labels;
    for (PlayerThumb* t : view->kindTiles()) labels << t->label();
    EXPECT_EQ(labels, (QStringList{"Standard", "Modern", "Wood", "DJ"}));
    for (const Case& c : cases) {
        click(view->kindTiles().value(c.tile));
        EXPECT_EQ(settings.npKind(), c.kind) << c.stored;
        EXPECT_EQ(store.getString(QStringLiteral("npKind")), QString::fromLatin1(c.stored));
        // The tiles are fetched again after the click, so the check does not rest on the page
        // keeping the same widgets.
        const QList<PlayerThumb*> tiles = view->kindTiles();
        ASSERT_EQ(tiles.size(), 4);
        // Exactly one tile may be selected: after the DJ click the four read false, false, false,
        // true.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(tiles[i]->selected(), i == c.tile) << c.stored;
        EXPECT_EQ(detailRows(), c.rows) << c.stored;
        EXPECT_EQ(view->preview()->turntable().config().look.kind, c.kind) << "the preview follows";
    }
    // Kinds without a tile: nothing selected, no details.
    settings.setNpKind(PlayerKind::jacket);
    for (PlayerThumb* t : view->kindTiles()) EXPECT_FALSE(t->selected());
    EXPECT_TRUE(detailRows().isEmpty());
}

TEST_F(DesignViewTest, EveryControlWritesItsSettingAtOnce) {
    struct Case {
        PlayerKind kind;
        const char* row;
        const char* name;
        std::function<bool(const AppSettings&)> done;
    };
    // The cases share one settings object, so their order counts. DJ glow goes off before on, so
    // that "On" has something to change, and the glow colour goes to pink before it returns to 0.
    // Colours are stored as ARGB values or as special codes: 0 is the standard blue for the glow,
    // -1 is Random and -2 is Auto for the buttons.
    const Case cases[] = {
        {PlayerKind::standard, "Body", "Red", [](auto& s) { return s.stdBody() == StdBody::red; }},
        {PlayerKind::standard, "Glow", "Off", [](auto& s) { return !s.stdGlow(); }},
        {PlayerKind::modern, "Body", "Mint", [](auto& s) { return s.modernBody() == ModernBody::mint; }},
        {PlayerKind::modern, "Display", "Blue backlight", [](auto& s) { return s.lcdColor() == LcdColor::blue; }},
        {PlayerKind::wood, "Color", "Green", [](auto& s) { return s.woodColor() == WoodColor::green; }},
        {PlayerKind::dj, "Finish", "Silver", [](auto& s) { return s.djFinish() == DjFinish::silver; }},
        {PlayerKind::dj, "Glow", "Off", [](auto& s) { return !s.djGlow(); }},
        {PlayerKind::dj, "Glow", "On", [](auto& s) { return s.djGlow(); }},
        {PlayerKind::standard, "Glow", "Pink", [](auto& s) { return s.glowColorCode() == 0xFFFF5FB4; }},
        {PlayerKind::standard, "Buttons", "Random", [](auto& s) { return s.btnColorCode() == -1; }},
        {PlayerKind::standard, "Buttons", "Auto", [](auto& s) { return s.btnColorCode() == -2; }},
        {PlayerKind::standard, "Glow", "Standard blue", [](auto& s) { return s.glowColorCode() == 0; }},
    };
    open();
    for (const Case& c : cases) {
        // The kind is set first because the detail rows depend on it: "Display", for instance, can
        // be found only while modern is chosen.
        settings.setNpKind(c.kind);
        QWidget* w = control(QString::fromUtf8(c.row), QString::fromUtf8(c.name));
        ASSERT_NE(w, nullptr) << c.row << " / " << c.name;
        click(w);
        EXPECT_TRUE(c.done(settings)) << c.row << " / " << c.name;
        // The page shows the new value as selected.
        auto* now = control(QString::fromUtf8(c.row), QString::fromUtf8(c.name));
        // The control is looked up anew instead of reusing w, since a changed setting may have
        // replaced the row's widgets.
        ASSERT_NE(now, nullptr);
        if (auto* dot = qobject_cast<DesignDot*>(now)) {
            EXPECT_TRUE(dot->selected()) << c.name;
        }
        if (auto* chip = qobject_cast<DesignChip*>(now)) {
            EXPECT_TRUE(chip->selected()) << c.name;
        }
    }
    // The store holds the last write of each key: the buttons went to -1 and then -2, so -2 is
    // expected.
    EXPECT_EQ(store.getString(QStringLiteral("lcdColor")), QStringLiteral("blue"));
    EXPECT_EQ(store.getInt(QStringLiteral("btnColor")), -2);
    EXPECT_EQ(store.getInt(QStringLiteral("glowColor")), 0) << "pink, then the standard blue";
}

TEST_F(DesignViewTest, GlowRingSwitchMovesTheKindToTheEndOfTheRing) {
    open();
    settings.setRing(PlayerKind::modern, true);
    settings.setRing(PlayerKind::wood, true);
    settings.setNpKind(PlayerKind::modern);
    // The expected order is worked out on this copy. Wood has to be last at the start: were modern
    // last already, switching it off and on would give the same list and prove nothing. A ring of
    // modern, wood becomes wood, then wood, modern.
    QList<PlayerKind> ring = settings.ringKinds();
    ASSERT_EQ(ring.last(), PlayerKind::wood);
    auto* on = qobject_cast<DesignChip*>(control("Glow ring", "On"));
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->selected());
    click(control("Glow ring", "Off"));
    ring.removeAll(PlayerKind::modern);
    EXPECT_EQ(settings.ringKinds(), ring);
    EXPECT_TRUE(qobject_cast<DesignChip*>(control("Glow ring", "Off"))->selected());
    click(control("Glow ring", "On"));
    ring.append(PlayerKind::modern);
    EXPECT_EQ(settings.ringKinds(), ring) << "switched on: at the end of the ring";
    // The standard kind has its own glow switch and no ring.
    settings.setNpKind(PlayerKind::standard);
    EXPECT_EQ(control("Glow ring", "On"), nullptr);
    EXPECT_EQ(control("Display", "Warm gray"), nullptr) << "display colours only for modern";
}

TEST_F(DesignViewTest, ModernTileIsCutAtTheTileMargin) {
    // The modern player's edge is divided by 1.03, giving 56.31 where the DJ keeps the full 58.
    // Drawn 1.03 times as wide, it fills 58 again.
    EXPECT_DOUBLE_EQ(PlayerThumb::playerEdge(PlayerKind::modern), 58 / 1.03);
    EXPECT_DOUBLE_EQ(PlayerThumb::playerEdge(PlayerKind::dj), 58);
    open();
    PlayerThumb* modern = view->kindTiles().value(1);
    ASSERT_NE(modern, nullptr);
    EXPECT_NEAR(modern->player().config().size, 56.31, 0.01);
    settings.setModernBody(ModernBody::red);
    modern = view->kindTiles().value(1);
    const QImage img = modern->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double dpr = img.devicePixelRatio();
    // Left edge of the 64 px tile picture, centred in the widget. With 3 px margins the player
    // spans 3 to 61, so the probe at 58 falls inside the cut and the one at 62 in the margin.
    const double left = (modern->width() - 64) / 2.0;
    // Inside the cut the red body shows; in the 3 px right margin only the tile background.
    auto redAt = [&](double x) {
        // Counts red pixels in one column over the 24 rows from 20 to 43. Positions are scaled by
        // the pixel ratio because the grabbed image is in device pixels. The limits allow for
        // shading but reject greys, whose three channels are equal.
        int n = 0;
        for (int y = 20; y < 44; ++y) {
            const QColor c = img.pixelColor(int(x * dpr), int(y * dpr));
            if (c.red() > 170 && c.green() < 110 && c.blue() < 110) ++n;
        }
        return n;
    };
    EXPECT_GT(redAt(left + 58), 0) << "the body reaches the cut";
    EXPECT_EQ(redAt(left + 62), 0) << "nothing beyond it";
}

TEST_F(DesignViewTest, LayoutPutsThePreviewBesideOrAbove) {
    // The two widths lie on either side of the switch at 900, with 899 just below it.
    for (double width : {1000.0, 899.0}) {
        open(width);
        const QRect card = view->previewCard()->geometry();
        const QRect column = view->settingsColumn()->geometry();
        if (width >= 900) {
            EXPECT_EQ(card.width(), 300);
            // QRect::right() is the last column inside the card, hence the + 1 before the 20 px
            // gap.
            EXPECT_EQ(column.left(), card.right() + 1 + 20);
            EXPECT_EQ(column.top(), card.top());
            // The 320 is the 300 px card plus the gap. At a width of 1000 this leaves min(720,
            // 640) = 640.
            EXPECT_EQ(column.width(), std::min(720, int(width) - 40 - 320));
        } else {
            EXPECT_GE(column.top(), card.bottom() + 16);
            EXPECT_EQ(column.width(), card.width());
        }
        EXPECT_DOUBLE_EQ(view->preview()->k() * 400, 230) << width;
    }
}

TEST_F(DesignViewTest, PlacerSetsTheAngleFromThePointer) {
    struct Case {
        QPointF at;
        std::optional<double> angle;
    };
    // The box is 110 px, so its centre is (55, 55). The angles fit atan2(55 - x, y - 55): the
    // point (10, 55) gives atan2(45, 0) = pi / 2.
    const Case cases[] = {
        {{55, 100}, 0},         // straight down
        {{10, 55}, pi / 2},     // left: clockwise on screen from the bottom
        {{100, 55}, -pi / 2},   // right
        {{55, 58}, std::nullopt},  // inside the 6 px dead zone
        {{55 + 4.3, 55 + 4.3}, pi / -4},  // 6.08 px away, down right
    };
    for (const Case& c : cases) {
        const auto a = AnimalPlacer::angleAt(c.at, 110);
        // Both sides must agree on having an angle before either is read; a point in the dead zone
        // has none.
        ASSERT_EQ(a.has_value(), c.angle.has_value()) << c.at.x() << "," << c.at.y();
        if (a) {
            EXPECT_NEAR(*a, *c.angle, 1e-9);
        }
    }
    // Straight up may come out as pi or -pi, which are the same direction, so only the size is
    // compared.
    EXPECT_NEAR(std::abs(*AnimalPlacer::angleAt({55, 10}, 110)), pi, 1e-9);
    const QPointF feet = AnimalPlacer::feetAt(0, 110);
    // At angle 0 the feet are 52.95 px below the centre, 2.05 px short of the box edge.
    EXPECT_NEAR(feet.y() - 55, 52.95, 0.01);
    EXPECT_NEAR(AnimalPlacer::feetAt(pi / 2, 110).x(), 55 - 52.95, 0.01);
    EXPECT_EQ(AnimalPlacer::animalBox(110), QSizeF(60.0 / 188 * 110, 30.0 / 188 * 110));

    // The animal is set before the page opens, because with none chosen there is no placer.
    settings.setAnimal(QStringLiteral("duck"));
    open();
    AnimalPlacer* placer = view->placer();
    ASSERT_NE(placer, nullptr);
    EXPECT_EQ(placer->shownKind(), "duck");
    // A tap stores the tapped angle at once.
    click(placer, QPoint(10, 55));
    EXPECT_NEAR(settings.animalAngle(), pi / 2, 1e-9);
    // A missing key reads as 0 and fails the comparison instead of dereferencing an empty
    // optional.
    EXPECT_NEAR(store.getDouble(QStringLiteral("animalAngle")).value_or(0), pi / 2, 1e-9);
    // A drag sets without storing, keeps the last angle across the centre, stores at the end.
    QTest::mousePress(placer, Qt::LeftButton, {}, QPoint(55, 100));
    QTest::mouseMove(placer, QPoint(100, 55));
    EXPECT_NEAR(settings.animalAngle(), -pi / 2, 1e-9);
    EXPECT_NEAR(*store.getDouble(QStringLiteral("animalAngle")), pi / 2, 1e-9) << "not stored yet";
    // This point is 1.41 px from the centre, well inside the dead zone.
    QTest::mouseMove(placer, QPoint(56, 56));
    EXPECT_NEAR(settings.animalAngle(), -pi / 2, 1e-9) << "near the centre: nothing set";
    // The release is also in the dead zone, 2 px from the centre, so what gets stored has to be
    // the last angle of the drag and not one taken from the release point.
    QTest::mouseRelease(placer, Qt::LeftButton, {}, QPoint(55, 57));
    EXPECT_NEAR(*store.getDouble(QStringLiteral("animalAngle")), -pi / 2, 1e-9);
    EXPECT_EQ(view->placer(), placer) << "the page keeps the placer through the drag";
}

TEST_F(DesignViewTest, PickerChoosesTheAnimalAndThePlacerFollows) {
    settings.setAnimal(QString());
    open();
    EXPECT_EQ(view->placer(), nullptr);
    AnimalPicker* picker = view->picker();
    ASSERT_NE(picker, nullptr);
    // Card 0 stands for no animal, card 1 for random and card 2 for the cat.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cardRect(2).center().toPoint());
    EXPECT_EQ(settings.animal(), "cat");
    EXPECT_EQ(store.getString(QStringLiteral("animal")), QStringLiteral("cat"));
    EXPECT_EQ(picker->selectedIndex(), 2);
    ASSERT_NE(view->placer(), nullptr);
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cardRect(1).center().toPoint());
    EXPECT_EQ(settings.animal(), "random");
    ASSERT_NE(view->placer(), nullptr);
    EXPECT_EQ(view->placer()->shownKind(), "cat") << "random shows the cat on the placer";
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cardRect(0).center().toPoint());
    EXPECT_EQ(settings.animal(), QString());
    EXPECT_EQ(view->placer(), nullptr);
    // The animal colour is the glow colour when it is one, else the light blue.
    settings.setGlowColor(0xFF2BD47E);
    EXPECT_EQ(picker->config().animalColor, QColor::fromRgba(0xFF2BD47E));
    settings.setGlowColor(-1);
    EXPECT_EQ(picker->config().animalColor, QColor::fromRgba(0xFF7FD6FF));
}

// Writes pictures of the page to $ORLUN_DESIGN_SHOTS for a look by eye.
TEST_F(DesignViewTest, ContactSheet) {
    const QString dir = qEnvironmentVariable("ORLUN_DESIGN_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "set ORLUN_DESIGN_SHOTS to a folder to write pictures";
    settings.setNpKind(PlayerKind::modern);
    settings.setAnimal(QStringLiteral("shiba"));
    // One width on each side of the 900 switch, so both layouts are pictured.
    for (double width : {1000.0, 700.0}) {
        open(width);
        // The page was given its geometry by hand in open(), so it and the window are both made
        // taller than 900 to get more of the page into the picture.
        view->resize(int(width), 1400);
        window->window->resize(int(width), 1400);
        QApplication::processEvents();
        // Gives design-1000.png and design-700.png. The folder must already exist, as saving does
        // not create it.
        view->grab().save(QStringLiteral("%1/design-%2.png").arg(dir).arg(int(width)));
    }
}

TEST(DesignViewServices, MissingServicesAreRefused) {
    // All service pointers are null here, so the constructor has to throw before using one. No
    // window or player is involved, hence the plain TEST.
    EXPECT_THROW(DesignView(SpinTurntableServices{}, 1000), std::invalid_argument);
}

}  // namespace
}  // namespace orlun
