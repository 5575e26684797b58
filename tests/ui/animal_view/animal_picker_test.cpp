/*
 * Builds pickers from plain config values and checks their layout, selection, preview and taps.
 * Data flows one way: the value and the shown animal go in through the config, and a tap comes
 * back as an id through onChanged. The tests size each picker with heightForWidth first, because
 * card positions depend on the width. Cross-fades run on hand-moved frames of 16 ms, so their
 * states can be checked partway through.
 */
#include "ui/animal_view/animal_picker.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/dual_text.h"
#include "support/manual_frames.h"
#include "ui/animal_view/animal_view.h"

namespace orlun {
namespace {

struct AnimalPickerTest : ::testing::Test {
    test::ManualFrames frames;
    QStringList changes;

    // With shown left out there is no current animal to display, which matters under "random"
    // alone.
    AnimalPickerConfig config(const QString& value, std::optional<QString> shown = std::nullopt) {
        AnimalPickerConfig c;
        c.selectedColor = QColor::fromRgba(0xFF7FD6FF);
        c.shownAnimal = std::move(shown);
        c.value = value;
        // Captures the fixture, which outlives the pickers because they are locals of the test
        // bodies. Ids are recorded in the order of the taps.
        c.onChanged = [this](const QString& id) { changes << id; };
        c.animalColor = QColor::fromRgba(0xFF7FD6FF);
        c.textColor = Qt::white;
        c.labelStyle = ds(12);
        return c;
    }
};

TEST_F(AnimalPickerTest, OptionsAreNoneRandomThenTheKindsInTableOrder) {
    setEnglish(true);
    QStringList ids, labels;
    for (const auto& o : AnimalPicker::options()) ids << o.id, labels << o.label;
    EXPECT_EQ(ids, (QStringList{"", "random", "cat", "fatcat", "shiba", "dachs", "hamster",
                                "rabbit", "hedgehog", "duck"}));
    EXPECT_EQ(labels.value(0), "None");
    EXPECT_EQ(labels.value(1), "Random");
    // Labels are made in the language set at the time of the call, so the options have to be
    // fetched again after a switch. The ids do not depend on it.
    setEnglish(false);
    EXPECT_EQ(AnimalPicker::options().value(0).label, QStringLiteral("なし"));
}

TEST_F(AnimalPickerTest, ColumnsAndCardWidthsFollowTheWidth) {
    struct Case {
        double width;
        int columns;
        double card;
    };
    // Cards share what the gaps of 8 leave over: (520 - 4 x 8) / 5 = 97.6 and (519 - 3 x 8) / 4 =
    // 123.75. One pixel less than 520 therefore gives fewer but wider cards.
    for (const Case& c : {Case{520, 5, 97.6}, Case{519, 4, 123.75}, Case{420, 4, 99},
                          Case{800, 5, 153.6}}) {
        EXPECT_EQ(AnimalPicker::columnsFor(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(AnimalPicker::cardWidthFor(c.width), c.card) << c.width;
    }
    // Laid out: with 4 columns the rows hold 4, 4 and 2 cards, 8 apart, rows 6 apart.
    AnimalPicker picker(config(QStringLiteral("cat")));
    picker.resize(519, picker.heightForWidth(519));
    // The cards begin 8 below the 160 high stage. Card 5 is the second in the second row: x =
    // 123.75 + 8 and y = 168 + 40 + 6 = 214. The third row ends at 260 + 40 = 300, the whole
    // height.
    EXPECT_EQ(picker.cardRect(0), QRectF(0, 168, 123.75, 40));
    EXPECT_EQ(picker.cardRect(5), QRectF(131.75, 214, 123.75, 40));
    EXPECT_EQ(picker.cardRect(9), QRectF(131.75, 260, 123.75, 40));
    EXPECT_EQ(picker.heightForWidth(519), 300);
    EXPECT_EQ(picker.heightForWidth(520), 160 + 8 + 40 + 6 + 40);
    EXPECT_EQ(picker.previewRect(), QRectF(0, 0, 420, 160)) << "no wider than 420";
}

TEST_F(AnimalPickerTest, SelectionAndPreviewFollowTheValue) {
    struct Case {
        const char* what;
        QString value;
        std::optional<QString> shown;
        int selected;
        std::optional<QString> runs;  // the preview's animal; none: the blocked symbol
        bool shuffle;
    };
    // The first row passes a duck with no choice made, to show that the song's animal is ignored
    // unless the value is "random". Values that name no kind still have to select a card and run
    // an animal.
    const Case cases[] = {
        {"none", QString(), QStringLiteral("duck"), 0, std::nullopt, false},
        {"a kind", QStringLiteral("hamster"), std::nullopt, 6, QStringLiteral("hamster"), false},
        {"dog reads as the shiba", QStringLiteral("dog"), std::nullopt, 4, QStringLiteral("shiba"), false},
        {"unknown reads as the cat", QStringLiteral("../../x"), std::nullopt, 2, QStringLiteral("cat"), false},
        {"random shows the song's animal", QStringLiteral("random"), QStringLiteral("duck"), 1, QStringLiteral("duck"), true},
        {"random with no shown animal: the cat", QStringLiteral("random"), std::nullopt, 1, QStringLiteral("cat"), true},
    };
    for (const Case& c : cases) {
        AnimalPicker picker(config(c.value, c.shown));
        picker.resize(420, picker.heightForWidth(420));
        EXPECT_EQ(picker.selectedIndex(), c.selected) << c.what;
        EXPECT_EQ(picker.shuffleShown(), c.shuffle) << c.what;
        if (c.runs) {
            ASSERT_NE(picker.previewView(), nullptr) << c.what;
            EXPECT_EQ(picker.previewView()->options().kindId, *c.runs) << c.what;
            EXPECT_TRUE(picker.previewView()->options().running) << c.what;
            EXPECT_TRUE(picker.previewView()->options().demo) << c.what;
            // The key joins the choice and the animal on show, so it also changes when just the
            // song's animal does.
            EXPECT_EQ(picker.contentKey(), AnimalPicker::norm(c.value) + "/" + *c.runs) << c.what;
            // The band: full width, 64 high, its bottom 17.6 above the stage's bottom.
            const QRectF band = picker.previewView()->box().translated(picker.previewView()->pos());
            EXPECT_NEAR(band.left(), 0, 1) << c.what;
            EXPECT_NEAR(band.width(), 420, 1) << c.what;
            EXPECT_NEAR(band.height(), 64, 1) << c.what;
            EXPECT_NEAR(band.bottom(), 160 - 17.6, 1) << c.what;
        } else {
            EXPECT_EQ(picker.previewView(), nullptr) << c.what;
            EXPECT_EQ(picker.contentKey(), QString()) << c.what;
        }
    }
}

TEST_F(AnimalPickerTest, TappingACardReportsItsIdEvenWhenSelected) {
    AnimalPicker picker(config(QStringLiteral("shiba")));
    picker.resize(520, picker.heightForWidth(520));
    picker.show();
    auto click = [&](int card) {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.cardRect(card).center().toPoint());
    };
    // The handler merely records, so no new config arrives between the taps and the shiba remains
    // the configured value for the third one.
    click(0);
    click(1);
    click(4);  // the selected shiba
    click(9);
    EXPECT_EQ(changes, (QStringList{"", "random", "shiba", "duck"}));
    // A press on one card and release on another is no tap.
    QTest::mousePress(&picker, Qt::LeftButton, {}, picker.cardRect(2).center().toPoint());
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.cardRect(3).center().toPoint());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(200, 80));  // the stage
    // Still the four ids from before: neither the drag between two cards nor the click on the
    // stage added one.
    EXPECT_EQ(changes.size(), 4);
}

TEST_F(AnimalPickerTest, ANewChoiceCrossFadesThePreviewOnTheFrameClock) {
    AnimalPicker picker(config(QStringLiteral("cat")));
    picker.resize(420, picker.heightForWidth(420));
    picker.show();
    EXPECT_FALSE(picker.fading());
    // A QPointer turns null when its object is deleted, which lets the test see the moment the
    // outgoing view is destroyed without touching it.
    QPointer<AnimalView> cat = picker.previewView();

    picker.setConfig(config(QStringLiteral("random"), QStringLiteral("duck")));
    ASSERT_TRUE(picker.fading());
    // The new animal takes over as the preview view at once, while the old one lives on beside it
    // until the fade has ended.
    ASSERT_NE(picker.previewView(), cat.data());
    EXPECT_EQ(picker.previewView()->options().kindId, "duck");
    EXPECT_FALSE(cat.isNull()) << "the cat fades out";
    frames.frame(5);  // 80 ms
    EXPECT_FALSE(cat.isNull());
    frames.frame(9);  // 224 ms: past both the fade (180) and the outline (200)
    EXPECT_TRUE(cat.isNull());
    EXPECT_FALSE(picker.fading());

    // The same choice again changes nothing; a new song's pick under random fades.
    QPointer<AnimalView> duck = picker.previewView();
    picker.setConfig(config(QStringLiteral("random"), QStringLiteral("duck")));
    EXPECT_EQ(picker.previewView(), duck.data());
    EXPECT_FALSE(picker.fading());
    // The value stays "random" and no card changes; the new animal alone starts the fade.
    picker.setConfig(config(QStringLiteral("random"), QStringLiteral("rabbit")));
    EXPECT_TRUE(picker.fading());
    EXPECT_EQ(picker.previewView()->options().kindId, "rabbit");

    // None: the animal leaves and the blocked symbol comes.
    picker.setConfig(config(QString()));
    EXPECT_EQ(picker.previewView(), nullptr);
    frames.frame(15);
    EXPECT_FALSE(picker.fading());
}

}  // namespace
}  // namespace orlun
