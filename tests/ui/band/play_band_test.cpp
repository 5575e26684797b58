// The play band: its layout rules, the full band's info column, cover flow, meter and
// animal spot at the sizes where they change, the small band, the tools in both languages,
// and the background's double-click.

#include <QMap>
#include <QMouseEvent>
#include <QRegion>
#include <QTest>

#include "band_fixture.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "desktop/desktop_adapter.h"
#include "ui/animal_music/band_animal.h"
#include "support/offscreen_render.h"
#include "ui/band/band_background.h"
#include "ui/band/band_icon.h"
#include "ui/band/band_tools.h"
#include "ui/band/label_line.h"
#include "ui/band/band_volume.h"
#include "ui/band/cached_paint_effect.h"
#include "ui/band/cover_flow.h"
#include "ui/band/desk_meter.h"
#include "ui/band/full_band.h"
#include "ui/band/play_band.h"
#include "ui/band/small_band.h"
#include "ui/band/thin_seek.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/now_playing_background.h"
#include "ui/turntables/spin_turntable.h"
#include "widgets/app_scope.h"
#include "widgets/desk_nav.h"

namespace orlun {
namespace {

// Sets the kind and leaves the rest of the look at its defaults.
PlayerLook lookOf(PlayerKind kind) {
    PlayerLook look;
    look.kind = kind;
    return look;
}

TEST(PlayBandGeometry, PlayerSizeInfoWidthAndBandKinds) {
    const PlayerLook standard = lookOf(PlayerKind::standard);
    const PlayerLook modern = lookOf(PlayerKind::modern);
    struct Case { PlayerLook look; double w, h, size; };
    // The size is the smallest of the height less 16, 0.3 of the width and 284. At 1000 x 196 that
    // is min(180, 300, 284) = 180. The modern player divides the width limit by 1.03, as at 880 x
    // 300, but not the height limit: 250 px still give 234.
    for (const Case& c : {Case{standard, 2000, 300, 284}, Case{standard, 1000, 196, 180},
                          Case{standard, 880, 300, 264}, Case{modern, 880, 300, 880 * 0.3 / 1.03},
                          Case{modern, 2000, 250, 234}}) {
        EXPECT_DOUBLE_EQ(PlayBand::playerSize(c.look, c.w, c.h), c.size) << c.w << "x" << c.h;
    }
    // The info column widens at 1100 and 1600 px, and both limits belong to the wider step.
    for (auto [w, info] : {std::pair{1099.0, 250.0}, {1100.0, 300.0}, {1599.0, 300.0}, {1600.0, 360.0}}) {
        EXPECT_EQ(PlayBand::infoWidth(w), info) << w;
    }
    // 72 px is still the small band. From 73 px the band is full, and below 220 px it is also
    // compact.
    EXPECT_FALSE(PlayBand::isFull(72));
    EXPECT_TRUE(PlayBand::isFull(73));
    EXPECT_TRUE(PlayBand::isCompact(219));
    EXPECT_FALSE(PlayBand::isCompact(220));
}

TEST(PlayBandGeometry, AnimalSpotAndDiscLieUnderTheInfoColumnAndOnThePlatter) {
    const PlayerLook standard = lookOf(PlayerKind::standard);
    const PlayerLook modern = lookOf(PlayerKind::modern);
    EXPECT_FALSE(PlayBand::animalSpot(standard, 1600, 72).has_value());
    EXPECT_FALSE(PlayBand::discInBand(standard, 1600, 72).has_value());
    // P = 284, I = 360: left = 284 + 30 + 124, bottom 6 px above the band's edge.
    EXPECT_EQ(PlayBand::animalSpot(standard, 1600, 300), QRectF(438, 238, 112, 56));
    // The modern player is wider: the spot moves right by the width factor.
    const double p = PlayBand::playerSize(modern, 1000, 300);
    // At 1000 px the info column is 250 wide, so the 112 px spot is centred in it by (250 - 112) /
    // 2 = 69. The 30 is the 12 px left margin plus the 18 px gap after the player.
    EXPECT_EQ(PlayBand::animalSpot(modern, 1000, 300), QRectF(1.03 * p + 30 + 69, 238, 112, 56));
    // The record of the 400-unit design at (12, 8); the width factor plays no part.
    const auto disc = PlayBand::discInBand(modern, 2000, 300);
    ASSERT_TRUE(disc);
    // The player is 284 px here, so the design's 400 units scale by 284 / 400 = 0.71.
    EXPECT_DOUBLE_EQ(disc->centre.x(), 180 * 0.71 + 12);
    EXPECT_DOUBLE_EQ(disc->centre.y(), 206 * 0.71 + 8);
    EXPECT_DOUBLE_EQ(disc->diameter, 316 * 0.71);
}

TEST(PlayBandGeometry, CoverFlowAndMeterNeedMoreThan120PixelsOfRoom) {
    // 196 px high, P = 180, I = 250: R = 478, so a 614 px band leaves exactly 120 px.
    const PlayerLook look = lookOf(PlayerKind::standard);
    // R is 12 + 180 + 18 + 250 + 18 = 478, and 16 px stay free at the right edge: 614 - 478 - 16 =
    // 120. The limit itself is still too little.
    const FullBandLayout at120 = FullBandLayout::of(look, 614, 196);
    EXPECT_EQ(at120.right, 478);
    EXPECT_EQ(at120.room, 120);
    EXPECT_FALSE(at120.coverFlow);
    EXPECT_FALSE(at120.meter);
    const FullBandLayout at121 = FullBandLayout::of(look, 615, 196);
    // An assertion that stops the test, because both optionals are dereferenced below.
    ASSERT_TRUE(at121.coverFlow && at121.meter);
    // The cover flow ends at y = 160, the meter follows 4 px lower and ends 8 px above the band's
    // edge. The cover is 14 px smaller than the flow's height.
    EXPECT_EQ(*at121.coverFlow, QRectF(478, 8, 121, 152));
    EXPECT_EQ(at121.coverSize, 138);
    EXPECT_EQ(*at121.meter, QRectF(490, 164, 97, 24));  // round(478 + 12.1), round(96.8)
    // 0.8 x 121 / 7 is about 13.8, rounded to 14.
    EXPECT_EQ(at121.meterBars, 14);
    // A wide band: one bar every 7 px of the meter.
    const FullBandLayout wide = FullBandLayout::of(look, 2560, 300);
    EXPECT_EQ(wide.meterBars, int(std::lround(0.8 * wide.room / 7)));
    for (const FullBandLayout& l : {at121, wide}) EXPECT_GE(l.meterBars, 8);
}

TEST(PlayBandGeometry, CompactBandShrinksTheTitleButtonAndSlider) {
    const PlayerLook look = lookOf(PlayerKind::standard);
    const FullBandLayout compact = FullBandLayout::of(look, 1200, 219);
    EXPECT_TRUE(compact.compact);
    // 219 px less 16 gives a player of 203 px, and the info column starts 18 px after it. One
    // pixel more of height changes the top margin, play button and slider together.
    EXPECT_EQ(compact.infoTopLeft, QPointF(12 + 203 + 18, 12));
    EXPECT_EQ(compact.playSize, 46);
    EXPECT_EQ(compact.sliderWidth, 64);
    const FullBandLayout roomy = FullBandLayout::of(look, 1200, 220);
    EXPECT_FALSE(roomy.compact);
    EXPECT_EQ(roomy.infoTopLeft.y(), 18);
    EXPECT_EQ(roomy.playSize, 56);
    EXPECT_EQ(roomy.sliderWidth, 96);
}

TEST(PlayBandGeometry, ToolsOfTheFullAndTheSmallBandInBothLanguages) {
    // Each action writes its own name, so the end of the test can tell whether every tool is wired
    // to the right one.
    QStringList calls;
    BandActions a{[&] { calls << "lyrics"; }, [&] { calls << "queue"; }, [&] { calls << "mini"; },
                  [&] { calls << "big"; }, [&] { calls << "bar"; }};
    // Joins key and label: the keys must be the same in both languages while the labels change.
    auto keys = [](const QList<BandTool>& tools) {
        QStringList out;
        for (const BandTool& t : tools) out << t.key + "=" + t.label;
        return out;
    };
    setEnglish(true);
    EXPECT_EQ(keys(bandTools(a, true)),
              (QStringList{"lyrics=Lyrics", "queue=Queue", "mini=Mini player", "big=Large now playing",
                           "barSize=Smaller bar"}));
    // The small band leaves out the large view, and its last tool offers the opposite size under
    // the same key.
    EXPECT_EQ(keys(bandTools(a, false)),
              (QStringList{"lyrics=Lyrics", "queue=Queue", "mini=Mini player", "barSize=Larger bar"}));
    setEnglish(false);
    EXPECT_EQ(keys(bandTools(a, true)),
              (QStringList{"lyrics=歌詞", "queue=再生待ち", "mini=ミニプレーヤー", "big=全画面表示",
                           "barSize=プレーヤーを小さく"}));
    EXPECT_EQ(keys(bandTools(a, false)).last(), QStringLiteral("barSize=プレーヤーを元に戻す"));
    // The language is shared by the whole process, and tests that run later compare English texts.
    setEnglish(true);
    // Gaps: 12 px in the full band, the large view included; 14 px when small.
    QList<double> gaps;
    for (const BandTool& t : bandTools(a, true)) gaps << t.gapBefore;
    EXPECT_EQ(gaps, (QList<double>{0, 12, 12, 12, 12}));
    gaps.clear();
    for (const BandTool& t : bandTools(a, false)) gaps << t.gapBefore;
    EXPECT_EQ(gaps, (QList<double>{0, 14, 14, 14}));
    // Running the tools in list order must give the actions in the same order, the large view
    // included.
    for (const BandTool& t : bandTools(a, true)) t.action();
    EXPECT_EQ(calls, (QStringList{"lyrics", "queue", "mini", "big", "bar"}));
}

// Holds one PlayBand at a time with all the services it needs. make() replaces the band,
// bandServices() and actions() give fresh complete sets that a test may spoil, and the counters
// record what the band called.
class PlayBandTest : public test::BandFixture {
protected:
    void SetUp() override {
        BandFixture::SetUp();
        settings.load(store);
        services.player = &player;
        services.settings = &settings;
        // The adapter gets an empty set of services of its own, not the one filled above.
        desk = std::make_unique<DesktopAdapter>(AppServices{}, nullptr, [] { return true; }, &hub, &window);
        intro = new DiscIntro(nullptr, &window);
        window.show();
    }
    void TearDown() override {
        // The band holds pointers to the adapter and the intro, so it goes first. Deleting it also
        // takes it off the window's list of children, so the window won't delete it again.
        delete band;
        desk.reset();
        BandFixture::TearDown();
    }
    // Everything here is a plain pointer to a member of the fixture, which must outlive the band.
    PlayBandServices bandServices() {
        PlayBandServices s;
        s.app = &services;
        s.desktop = desk.get();
        s.engine = &engine;
        s.nav = &nav;
        // Answers that no sample rate is known for any song.
        s.sampleRateOf = [](qint64) { return std::optional<int>(); };
        s.intro = intro;
        s.frames = &frames.frames();
        s.clock = &clock;
        return s;
    }
    // Deletes the former band first, so pointers to its parts end with this call. A test that
    // calls this in a loop has to fetch them again each time.
    PlayBand* make(QSize size) {
        delete band;
        band = new PlayBand(bandServices(), actions(), [this] { ++doubleTaps; }, &window);
        band->resize(size);
        band->show();
        return band;
    }
    // Two actions are counted; the others do nothing but are still set, because the band refuses
    // an empty one.
    BandActions actions() {
        return {[this] { ++lyrics; }, [] {}, [] {}, [] {}, [this] { ++barSize; }};
    }
    static QStringList tooltips(const QList<BandIcon*>& tools) {
        QStringList out;
        for (BandIcon* t : tools) out << t->label();
        return out;
    }

    MemoryPrefStore store;
    AppServices services;
    ChannelHub hub;
    std::unique_ptr<DesktopAdapter> desk;
    DeskNav nav{DeskPlayFn{}};
    DiscIntro* intro = nullptr;
    PlayBand* band = nullptr;
    int doubleTaps = 0;
    int lyrics = 0;
    int barSize = 0;
};

// Each case takes one thing out of an otherwise complete set: a pointer, a function, a single
// action, then the double tap. The exception can then come from that one alone.
TEST_F(PlayBandTest, EveryServiceAndActionIsRequired) {
    auto noEngine = bandServices();
    noEngine.engine = nullptr;
    EXPECT_THROW(PlayBand(noEngine, actions(), [] {}), std::invalid_argument);
    auto noRates = bandServices();
    noRates.sampleRateOf = nullptr;
    EXPECT_THROW(PlayBand(noRates, actions(), [] {}), std::invalid_argument);
    BandActions partial = actions();
    partial.miniPlayer = nullptr;
    EXPECT_THROW(PlayBand(bandServices(), partial, [] {}), std::invalid_argument);
    EXPECT_THROW(PlayBand(bandServices(), actions(), nullptr), std::invalid_argument);
}

TEST_F(PlayBandTest, WithoutASongTheFullBandAsksForOne) {
    make({1200, 248});
    ASSERT_NE(band->fullBand(), nullptr);
    EXPECT_EQ(band->smallBand(), nullptr);
    FullBand& full = *band->fullBand();
    EXPECT_EQ(full.titleText(), QStringLiteral("Pick a song"));
    EXPECT_EQ(full.artistText(), QString());
    EXPECT_EQ(full.labelText(), QString());
    // The record player's square at (12, 8), P = min(232, 360, 284).
    const QPointF square = full.turntable()->mapToParent(full.turntable()->squareRect().topLeft());
    // squareRect() is in the record player's own coordinates, hence the mapping to the band; a
    // pixel of rounding is allowed.
    EXPECT_NEAR(square.x(), 12, 1);
    EXPECT_NEAR(square.y(), 8, 1);
    EXPECT_EQ(full.layout().player, 232);
    EXPECT_EQ(tooltips(full.tools()), (QStringList{"Lyrics", "Queue", "Mini player", "Large now playing",
                                                   "Smaller bar"}));
    setEnglish(false);
    // Switching the language alone leaves the shown texts as they are; the settings change is what
    // makes the band read them again.
    settings.setLang(AppLang::ja);  // any settings change rebuilds the texts
    EXPECT_EQ(full.titleText(), QStringLiteral("曲を選んでください"));
    EXPECT_EQ(full.tools().last()->label(), QStringLiteral("プレーヤーを小さく"));
    setEnglish(true);
}

TEST_F(PlayBandTest, LabelLineTitleAndArtistFollowThePlayer) {
    make({1200, 248});
    QList<TrackRef> list = songs(3);
    PlayListOptions o;
    // The label is given in Japanese and shown translated, while the name after the dot is shown
    // as it is.
    o.label = QStringLiteral("アルバムから再生");
    o.name = QStringLiteral("Blue Album");
    // Starts at index 1, so the texts must come from s1 and not from the head of the queue.
    run(player.playList(list, 1, o));
    FullBand& full = *band->fullBand();
    EXPECT_EQ(full.labelText(), QStringLiteral("Playing from album · Blue Album"));
    EXPECT_EQ(full.titleText(), QStringLiteral("s1"));
    EXPECT_EQ(full.artistText(), QStringLiteral("Artist s1"));
    EXPECT_TRUE(full.playButton()->playing());
    // Without a name the album follows the label.
    o.name.clear();
    run(player.playList(list, 0, o));
    // song() sets no album, so the expected text is built from whatever the track holds.
    EXPECT_EQ(labelLineOf(player), QStringLiteral("Playing from album · ") + list[0]->album);
}

TEST_F(PlayBandTest, CompactHeightDropsTheLabelAndShrinksThePlayButton) {
    struct Case { int h; bool label; double play; int slider; };
    for (const Case& c : {Case{219, false, 46, 64}, Case{220, true, 56, 96}}) {
        make({1200, c.h});
        FullBand& full = *band->fullBand();
        EXPECT_EQ(full.layout().compact, !c.label) << c.h;
        // The label exists at both heights and is just hidden when compact. isVisible() also needs
        // the window to be shown, which SetUp does.
        EXPECT_EQ(full.findChild<QWidget*>(QStringLiteral("bandLabel"))->isVisible(), c.label) << c.h;
        EXPECT_EQ(full.playButton()->discSize(), c.play) << c.h;
        EXPECT_EQ(full.volume()->sliderRect().width(), c.slider) << c.h;
    }
}

TEST_F(PlayBandTest, CoverFlowAndMeterShowOnlyWithRoom) {
    // The same two widths as in the layout test: 614 leaves 120 px of room, 615 leaves 121.
    make({614, 196});
    EXPECT_EQ(band->fullBand()->coverFlow(), nullptr);
    EXPECT_EQ(band->fullBand()->meter(), nullptr);
    // The band stays the same object here, so crossing the limit by a resize has to create both
    // parts.
    band->resize(615, 196);
    ASSERT_NE(band->fullBand()->coverFlow(), nullptr);
    ASSERT_NE(band->fullBand()->meter(), nullptr);
    EXPECT_EQ(band->fullBand()->coverFlow()->geometry(), QRect(478, 8, 121, 152));
    EXPECT_EQ(band->fullBand()->meter()->geometry(), QRect(490, 164, 97, 24));
    EXPECT_EQ(band->fullBand()->meter()->bars(), 14);
    // The meter sits above the cover flow, which sits above the record player.
    const QObjectList kids = band->fullBand()->children();
    // Qt keeps child widgets in stacking order, so a later index is drawn on top.
    EXPECT_LT(kids.indexOf(band->fullBand()->turntable()), kids.indexOf(band->fullBand()->coverFlow()));
    EXPECT_LT(kids.indexOf(band->fullBand()->coverFlow()), kids.indexOf(band->fullBand()->meter()));
}

TEST_F(PlayBandTest, AnimalRunsInTheBandFrom300PixelsElseOnTheRecord) {
    settings.setAnimal(QStringLiteral("cat"));
    // One pixel below the height at which the animal moves from the record into the band.
    make({1600, 299});
    FullBand* full = band->fullBand();
    EXPECT_EQ(full->place(), AnimalPlace::record);
    EXPECT_EQ(full->animal(), nullptr);
    EXPECT_TRUE(full->turntable()->turntable().config().look.animal.has_value());
    band->resize(1600, 300);
    // Fetched again, because the earlier pointer need not survive the resize.
    full = band->fullBand();
    EXPECT_EQ(full->place(), AnimalPlace::band);
    ASSERT_NE(full->animal(), nullptr);
    // The player is 284 px and the info column 360, so the left edge is 284 + 30 + (360 - 112) / 2
    // = 438 and the top is 300 - 6 - 56 = 238.
    EXPECT_EQ(full->animal()->geometry(), QRect(438, 238, 112, 56));
    EXPECT_EQ(full->animal()->color(), QColor::fromRgba(0xFF7FD6FF));
    // The record player draws no animal while the band has it.
    EXPECT_FALSE(full->turntable()->turntable().config().look.animal.has_value());
    settings.setAnimal(QString());
    // The animal goes as soon as the setting changes, without a resize.
    EXPECT_EQ(full->animal(), nullptr);
}

TEST_F(PlayBandTest, SmallBandLaysOutItsRowsAndTogglesFromTheDisc) {
    make({1100, 72});
    ASSERT_EQ(band->fullBand(), nullptr);
    SmallBand& small = *band->smallBand();
    EXPECT_EQ(small.titleText(), QStringLiteral("Pick a song"));
    // 10 px above and below the 52 px box fill the 72 px band.
    EXPECT_EQ(small.discBox()->geometry(), QRect(14, 10, 52, 52));
    EXPECT_EQ(tooltips(small.tools()), (QStringList{"Lyrics", "Queue", "Mini player", "Larger bar"}));
    EXPECT_EQ(small.playButton()->discSize(), 40);
    // The thin seek strip: min(0.36 x 1100, 420) + 90 wide, centred, at top 50.
    EXPECT_EQ(small.seek()->geometry(), QRect(int((1100 - 486) / 2), 50, 486, 16));
    // The tools end 14 px from the right edge.
    EXPECT_EQ(small.tools().last()->geometry().right() + 1, 1100 - 14);
    run(player.playList(songs(2), 0, {}));
    EXPECT_TRUE(player.isPlaying());
    // The middle of the 52 px box: a click on the disc pauses the playing song.
    QTest::mouseClick(small.discBox(), Qt::LeftButton, {}, QPoint(26, 26));
    pump();
    EXPECT_FALSE(player.isPlaying());
    QTest::mouseClick(small.tools().last(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(barSize, 1);
}

// The band's controls as rectangles of the band, by name; the play button by its disc.
QList<std::pair<QString, QRect>> controlsOf(QWidget* view) {
    QList<std::pair<QString, QRect>> out;
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = w->objectName();
        // Hidden widgets keep their geometry, and the compact band's hidden label would otherwise
        // seem to cover its neighbours.
        if (!w->isVisible() || !(name.startsWith(QStringLiteral("band")) || name.startsWith(QStringLiteral("tool_"))))
            continue;
        QRect r = w->geometry();
        // The button's widget includes a margin for its shadow that may lie over other controls.
        // Just the disc counts, centred in the widget.
        if (auto* play = qobject_cast<GlassPlayButton*>(w)) {
            const int side = int(play->discSize());
            r = QRect(0, 0, side, side);
            r.moveCenter(w->geometry().center());
        } else if (auto* turntable = qobject_cast<SpinTurntable*>(w)) {
            // The widget may be larger than the square it draws, so the square is moved into the
            // band's coordinates and rounded outwards.
            r = turntable->squareRect().translated(turntable->pos()).toAlignedRect();
        }
        out.append({name, r});
    }
    return out;
}

TEST_F(PlayBandTest, NoControlsOverlapAtAnyWidth) {
    // From the window's least width up, across the info column's steps, full and small.
    settings.setAnimal(QStringLiteral("cat"));
    // 72 is the small band, 196 and 219 are compact, and 220 and 300 are roomy; at 300 the animal
    // joins the band. The widths stand on both sides of the info column's steps at 1100 and 1600.
    for (int h : {72, 196, 219, 220, 300}) {
        for (int w : {880, 900, 960, 1099, 1100, 1599, 1600, 2560}) {
            make({w, h});
            QWidget* view = band->fullBand() ? static_cast<QWidget*>(band->fullBand()) : band->smallBand();
            const auto controls = controlsOf(view);
            // Guards the checks below: with few or no controls found they would pass without
            // testing much.
            ASSERT_GE(controls.size(), 12) << w << "x" << h;
            for (int i = 0; i < controls.size(); ++i) {
                const auto& [name, r] = controls[i];
                EXPECT_TRUE(QRect(0, 0, w, h).contains(r)) << name.toStdString() << " at " << w << "x" << h;
                // Starts after i, so each pair is compared once and no control with itself.
                for (int j = i + 1; j < controls.size(); ++j) {
                    // Rectangles that merely touch don't intersect, so controls may stand edge to
                    // edge.
                    EXPECT_FALSE(r.intersects(controls[j].second))
                        << name.toStdString() << " and " << controls[j].first.toStdString() << " at " << w << "x"
                        << h;
                }
            }
            if (FullBand* full = band->fullBand()) {
                // The info column's controls stay inside it.
                const double left = full->layout().infoTopLeft.x();
                for (const auto& [name, r] : controls) {
                    // These four have places of their own outside the column's rows; the animal
                    // lies beneath them.
                    if (name == QStringLiteral("bandTurntable") || name == QStringLiteral("bandCoverFlow") ||
                        name == QStringLiteral("bandMeter") || name == QStringLiteral("bandAnimal"))
                        continue;
                    EXPECT_GE(r.left(), left) << name.toStdString() << " at " << w << "x" << h;
                    EXPECT_LE(r.right() + 1, left + full->layout().info) << name.toStdString() << " at " << w << "x"
                                                                         << h;
                }
                // The slider may give way in a narrow column, but it must keep more than 40 px to
                // stay usable.
                EXPECT_GT(full->volume()->sliderWidth(), 40) << w << "x" << h;
            }
        }
    }
}

TEST_F(PlayBandTest, TheRecordPlayerStaysLeftOfTheInfoColumn) {
    // Every style playing, at the band's widths, where the player is smallest and largest.
    for (PlayerKind kind : {PlayerKind::standard, PlayerKind::modern, PlayerKind::wood, PlayerKind::dj}) {
        settings.setNpKind(kind);
        // 220 px of height gives a player of 204 px. At 300 px it is 264 on the 880 px band and
        // 284 on the wider ones.
        for (int h : {220, 300}) {
            for (int w : {880, 1100, 1600, 2560}) {
                SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " at " << w << "x" << h);
                make({w, h});
                // The player outlives the bands, so the queue is started once and keeps playing
                // through the later sizes and styles.
                if (!player.current()) run(player.playList(songs(3), 0, {}));
                FullBand* full = band->fullBand();
                ASSERT_NE(full, nullptr);
                QWidget* tt = full->turntable();
                const int left = int(full->layout().infoTopLeft.x());
                // Its repaints never reach under the texts and controls.
                EXPECT_LE(tt->geometry().right() + 1, left);
                // Nor does its drawing: a probe down every device column of the info column's
                // first pixels, the record player drawn alone where the band draws it.
                const QImage alone = test::renderAt(2, QSizeF(full->size()), [&](QPainter& p) {
                    tt->render(&p, tt->pos(), {}, QWidget::DrawChildren);
                });
                int spill = 0;
                // The picture has two device pixels per logical one, so these 16 columns are the
                // first 8 px of the info column.
                for (int x = 2 * left; x < 2 * (left + 8); ++x) {
                    for (int y = 0; y < alone.height(); ++y) {
                        // Any trace of alpha counts. The device column is turned back into a depth
                        // in logical pixels: with left = 314, column 628 gives 1 and column 643
                        // gives 8.
                        if (qAlpha(alone.pixel(x, y)) > 0) spill = std::max(spill, x / 2 - left + 1);
                    }
                }
                EXPECT_EQ(spill, 0) << "px drawn into the info column";
            }
        }
    }
}

TEST_F(PlayBandTest, TheBackgroundIsPaintedOncePerSizeThemeAndRatio) {
    BandBackground bg(&window);
    bg.setGeometry(0, 0, 900, 200);
    bg.show();
    auto rendered = [&](double dpr) {
        return test::renderAt(dpr, QSizeF(bg.size()), [&](QPainter& p) { bg.render(&p, {}, {}, QWidget::DrawChildren); });
    };
    // Probes across the glows and the gradient.
    const QList<QPointF> probes{{1, 1}, {450, 199}, {450, 44}, {120, 150}, {899, 100}, {700, 10}};
    // The steps build on each other, and paints is the running total. The second step repeats the
    // first and must be served from the cache; the size, the theme and the ratio then each cost
    // one paint.
    struct Step { std::function<void()> change; bool dark; double dpr; int paints; };
    for (const Step& s : {Step{[] {}, true, 2, 1}, Step{[] {}, true, 2, 1},
                          Step{[&] { bg.resize(1000, 200); }, true, 2, 2},
                          Step{[&] { theme->setDark(false); }, false, 2, 3}, Step{[] {}, false, 1, 4}}) {
        s.change();
        const QImage shown = rendered(s.dpr);
        // Painted directly for the same theme, ratio and size, so a stale cached picture would
        // show as a difference in colour.
        const QImage direct = test::renderPainter(BgPainter{s.dark}, s.dpr, QSizeF(bg.size()));
        EXPECT_EQ(bg.cache().paints(), s.paints);
        for (QPointF at : probes) {
            EXPECT_LE(test::colorDistance(test::probe(shown, at), test::probe(direct, at)), 1)
                << at.x() << "," << at.y() << " after " << s.paints << " paints";
        }
    }
}

TEST_F(PlayBandTest, ThePlayButtonIsDrawnFromItsCacheUntilItsLookChanges) {
    make({1600, 300});
    run(player.playList(songs(3), 0, {}));
    GlassPlayButton* play = band->fullBand()->playButton();
    auto* cache = qobject_cast<CachedPaintEffect*>(play->graphicsEffect());
    ASSERT_NE(cache, nullptr);
    // The shadow's margin reaches over the seek bar, which repaints on every playing frame.
    QWidget* seek = band->fullBand()->findChild<QWidget*>(QStringLiteral("bandSeek"));
    ASSERT_NE(seek, nullptr);
    // Confirms the premise: since the two overlap, a repaint of the seek bar also draws the button
    // again, which is why its cache matters.
    EXPECT_TRUE(play->geometry().intersects(seek->geometry()));
    auto rendered = [](QWidget& w, double dpr) {
        return test::renderAt(dpr, QSizeF(w.size()), [&](QPainter& p) { w.render(&p, {}, {}, QWidget::DrawChildren); });
    };
    // The same button drawn the plain way, beside the band.
    GlassPlayButton plain(true, play->discSize(), &settings, &window);
    plain.move(0, 0);
    plain.show();
    // At the window's own ratio (1 here), then at 2; each step adds this many paints.
    struct Step { const char* what; std::function<void()> change; double dpr; int paints; };
    // Unlike in the background's test, paints counts what one step adds. The changes last, so the
    // final step draws the paused button in its new colour on the light theme.
    const QList<Step> steps{
        {"first", [] {}, 1, 0},
        {"playing frames", [&] { for (int i = 0; i < 5; ++i) { frames.frame(); QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); } }, 1, 0},
        {"paused", [&] { run(player.pause()); }, 1, 1},
        {"light theme", [&] { theme->setDark(false); }, 1, 1},
        {"button colour", [&] { settings.setBtnColor(0xFFE0A030); }, 1, 1},
        {"ratio 2", [] {}, 2, 1},
    };
    // Taken after the band was shown and the song started. The first step expects no paint because
    // the cache is already filled by then.
    int paints = cache->paints();
    for (const Step& s : steps) {
        s.change();
        // The plain button isn't tied to the player and has to be told about the pause.
        plain.setPlaying(play->playing());
        const QImage shown = rendered(*play, s.dpr);
        // Counts the paints from the change and from the rendering above together, so it doesn't
        // matter which of them renewed the cache.
        EXPECT_EQ(cache->paints() - paints, s.paints) << s.what;
        paints = cache->paints();
        EXPECT_LE(test::largestDifference(shown, rendered(plain, s.dpr)), 1) << s.what;
    }
}

TEST_F(PlayBandTest, APlayingFrameRepaintsOnlyWhereSomethingMoves) {
    make({1600, 300});
    run(player.playList(songs(3), 0, {}));
    int ticks = 0;
    const auto tick = [&] {
        // Sends the signal in the engine's place. The level alternates between 0.9 and 0.2, so the
        // meter has something to move on each tick.
        Q_EMIT player.fft(QVector<float>(1024, ++ticks % 2 ? 0.9f : 0.2f));  // a beat every other frame
        frames.frame();
        // Delivers the waiting repaints now, so they belong to this tick and not to a later one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    run(player.seek(std::chrono::seconds(40)));  // the seek bar's fill and its sheen show
    // Lets the movements that end by themselves finish; otherwise their repaints would be taken
    // for those of steady playing.
    for (int i = 0; i < 60; ++i) tick();  // the covers have glided, the spin is up
    // Every paint of one tick, by widget, in the window's coordinates.
    struct Painted : QObject {
        QMap<QString, QRegion> regions;
        // Returns false so that the widget still paints; the filter just records. A widget without
        // a name is listed by its class, and repeated paints are joined into one region.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                auto* w = static_cast<QWidget*>(o);
                const QString name = o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
                regions[name] += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(w->window(), QPoint()));
            }
            return false;
        }
    } painted;
    // Installed after the settling ticks, so the regions start out empty for the measured one.
    for (QWidget* w : band->findChildren<QWidget*>()) w->installEventFilter(&painted);
    tick();
    FullBand& full = *band->fullBand();
    const auto inWindow = [](const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint()), w->size()); };
    // What moves while playing: the record player, the seek bar's fill and sheen, the meter.
    QRegion moving;
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             full.turntable(), full.findChild<QWidget*>(QStringLiteral("bandSeek")), full.meter()}) {
        ASSERT_NE(w, nullptr);
        moving += inWindow(w);
    }
    // Without this, a tick that painted nothing at all would pass the region check below.
    for (const char* part : {"bandTurntable", "bandSeek", "bandMeter"}) EXPECT_TRUE(painted.regions.contains(QLatin1String(part))) << part;
    // The play button's shadow lies over the seek bar: it is drawn again from its cache.
    auto* cache = qobject_cast<CachedPaintEffect*>(full.playButton()->graphicsEffect());
    ASSERT_NE(cache, nullptr);
    const int buttonPaints = cache->paints();
    // The filter is still in place, so the regions checked below cover both ticks.
    tick();
    EXPECT_EQ(cache->paints(), buttonPaints);
    for (auto it = painted.regions.cbegin(); it != painted.regions.cend(); ++it) {
        // Nothing may be left after taking the moving parts away. The button can still appear
        // here, as long as its repaint stays within the seek bar.
        EXPECT_TRUE((it.value() - moving).isEmpty()) << it.key().toStdString() << " repainted outside the moving parts at "
                                                      << (it.value() - moving).boundingRect().x() << ","
                                                      << (it.value() - moving).boundingRect().y();
    }
    EXPECT_FALSE(painted.regions.contains(QStringLiteral("bandCoverFlow")));
}

TEST_F(PlayBandTest, BackgroundDoubleClickCallsTheDoubleTap) {
    make({1600, 300});
    // Right of the info column and below the cover flow: only the background is there.
    const QPoint at(int(band->fullBand()->layout().right) - 4, 296);
    QWidget* under = band->childAt(at);
    // childAt() gives the topmost child at the point. Getting the full band itself proves that no
    // control lies there.
    ASSERT_EQ(under, band->fullBand());
    QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(band, at));
    EXPECT_EQ(doubleTaps, 1);
    // A double-click on a control is the control's.
    QTest::mouseDClick(band->fullBand()->playButton(), Qt::LeftButton, {},
                       band->fullBand()->playButton()->rect().center());
    // Still the one from the background: the play button keeps its double-click to itself.
    EXPECT_EQ(doubleTaps, 1);
    QTest::mouseClick(band->fullBand()->tools().first(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(lyrics, 1);
}

}  // namespace
}  // namespace orlun
