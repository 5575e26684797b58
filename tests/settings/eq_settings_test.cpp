// Equaliser values and their stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/eq_codec.h"
#include "settings/eq_settings.h"

namespace orlun {
namespace {

// All comparisons here are exact, so each band must hold the literal 1.41421356 as its q. A value
// computed as a square root of two has more digits and would not compare equal.
TEST(EqSettings, FlatHasTenFlatBandsAtTheFixedFrequencies) {
    const EqSettings& flat = EqSettings::flat();
    EXPECT_TRUE(flat.enabled());
    EXPECT_EQ(flat.preampDb(), 0.0);
    const QList<double> freqs{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // This stops the test on a wrong size, because the loop below indexes bands 0 to 9 without a
    // check of its own.
    ASSERT_EQ(flat.bands().size(), 10);
    for (qsizetype i = 0; i < 10; ++i) {
        EXPECT_EQ(flat.bands()[i].freq(), freqs[i]);
        EXPECT_EQ(flat.bands()[i].gain(), 0.0);
        EXPECT_EQ(flat.bands()[i].q(), 1.41421356);
    }
}

TEST(EqSettings, CopyWithKeepsWhatIsNotGiven) {
    // Three gains are enough to build a full set: the remaining seven bands are filled with 0, as
    // the gains list further down shows.
    const EqSettings base = EqSettings::fromGains(true, -3, {1, 2, 3});
    const EqSettings off = base.withEnabled(false);
    EXPECT_FALSE(off.enabled());
    EXPECT_EQ(off.preampDb(), -3);
    EXPECT_EQ(off.bands(), base.bands());

    const EqSettings louder = base.withPreampDb(4.5);
    EXPECT_TRUE(louder.enabled());
    EXPECT_EQ(louder.preampDb(), 4.5);

    // The list is edited as a separate copy. copyWith(-12) replaces the gain alone, so band 9 must
    // come back with its old frequency and q.
    QList<EqBand> bands = base.bands();
    bands[9] = bands[9].copyWith(-12);
    const EqSettings moved = base.withBands(bands);
    EXPECT_EQ(moved.gains(), (QList<double>{1, 2, 3, 0, 0, 0, 0, 0, 0, -12}));
    EXPECT_EQ(moved.bands()[9].freq(), 16000);
    EXPECT_EQ(moved.bands()[9].q(), 1.41421356);
}

TEST(EqSettings, BuiltInPresetsInDisplayOrder) {
    const auto& presets = builtInEqPresets();
    // Presets are addressed by position below, so their order is part of what is fixed here, and
    // the size has to hold before index 4 is used.
    ASSERT_EQ(presets.size(), 5);
    EXPECT_EQ(presets[0].name(), QStringLiteral("フラット"));
    EXPECT_EQ(presets[1].name(), QStringLiteral("低音"));
    EXPECT_EQ(presets[1].gains(), (QList<double>{6, 5, 4, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(presets[2].gains(), (QList<double>{-2, -1, 0, 1, 3, 4, 3, 1, 0, -1}));
    EXPECT_EQ(presets[3].gains(), (QList<double>{0, 0, 0, 0, 0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(presets[4].name(), QStringLiteral("ポップ"));
    EXPECT_EQ(presets[4].gains(), (QList<double>{-1, 1, 3, 4, 2, 0, -1, -1, 1, 2}));
    for (const EqPreset& p : presets) EXPECT_EQ(p.gains().size(), 10) << p.name().toStdString();
}

// Only known older names are translated. A name with no mapping, such as "Rock", and an empty name
// come back unchanged.
TEST(EqSettings, OlderPresetNamesMapToCurrentOnes) {
    EXPECT_EQ(currentEqPresetName(QStringLiteral("低音を強く")), QStringLiteral("低音"));
    EXPECT_EQ(currentEqPresetName(QStringLiteral("高音を強く")), QStringLiteral("高音"));
    EXPECT_EQ(currentEqPresetName(QStringLiteral("自分の設定")), QStringLiteral("カスタム"));
    EXPECT_EQ(currentEqPresetName(QStringLiteral("Rock")), QStringLiteral("Rock"));
    EXPECT_EQ(currentEqPresetName(QString()), QString());
}

TEST(EqNumberText, ShortestRoundTripWithWholeValuesAsPointZero) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole values get ".0" so they still read as decimals. Small values stay in plain notation at
    // 0.000001 and use an exponent at 1.5e-7; large ones change between 1e20 and 1e21, with an
    // explicit plus sign. Negative zero keeps its sign, which only a comparison of text can show,
    // since -0.0 == 0.0.
    const Case cases[] = {
        {6, "6.0"},
        {-2.5, "-2.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-12, "-12.0"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {-1.25e22, "-1.25e+22"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eqNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(EqNumberText, ReadsBackToTheSameDouble) {
    // The values sit at the edges of the format: 5e-324 is the smallest positive double,
    // 1.7976931348623157e308 the largest finite one, and -7.000000000000001 is the direct
    // neighbour of -7. Losing one digit there gives another number. NaN cannot be listed, because
    // it never equals itself.
    const double values[] = {0.5,     -11.5,      3.14159265358979,
                             1e-300,  5e-324,     1.7976931348623157e308,
                             2.0 / 3, 1e15 + 0.5, -7.000000000000001};
    for (double v : values) {
        bool ok = false;
        const QString text = eqNumberText(v);
        EXPECT_EQ(text.toDouble(&ok), v) << text.toStdString();
        EXPECT_TRUE(ok) << text.toStdString();
    }
}

TEST(EqCodec, EqObjectIsWrittenInMemberOrderWithDecimalNumbers) {
    const EqSettings eq = EqSettings::fromGains(false, -3.5, {6, 5, 4, 2, 0.5, 0, 0, 0, 0, -1});
    // The whole text is compared, so member order, the absence of spaces and the ".0" on whole
    // gains are all fixed.
    EXPECT_EQ(eqSettingsToJson(eq),
              QStringLiteral("{\"enabled\":false,\"preamp\":-3.5,"
                             "\"gains\":[6.0,5.0,4.0,2.0,0.5,0.0,0.0,0.0,0.0,-1.0]}"));
    EXPECT_EQ(eqSettingsFromJson(eqSettingsToJson(eq)), eq);
}

TEST(EqCodec, EqObjectReading) {
    struct Case {
        const char* text;
        std::optional<EqSettings> expected;
    };
    // A missing or null "enabled" reads as true and a missing or null "preamp" as 0, but "gains"
    // must be present and hold numbers only. Any wrong type rejects the whole object instead of
    // falling back to a default. Long gain lists are cut at ten, so the 11 and 12 are dropped.
    const Case cases[] = {
        {R"({"gains":[1,2,3]})", EqSettings::fromGains(true, 0, {1, 2, 3})},
        {R"({"enabled":false,"preamp":-3,"gains":[1,2,3,4,5,6,7,8,9,10,11,12]})",
         EqSettings::fromGains(false, -3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {R"({"enabled":null,"preamp":null,"gains":[]})", EqSettings::flat()},
        {R"({"enabled":false,"preamp":-3})", std::nullopt},  // no gains
        {R"({"gains":[1,"2"]})", std::nullopt},
        {R"({"gains":[1,null]})", std::nullopt},
        {R"({"gains":{"0":1}})", std::nullopt},
        {R"({"enabled":"yes","gains":[]})", std::nullopt},
        {R"({"preamp":true,"gains":[]})", std::nullopt},
        {R"([1,2,3])", std::nullopt},
        {R"({"gains":[1,2)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eqSettingsFromJson(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(EqCodec, PresetListSkipsBadElementsAndFitsGainsToTenBands) {
    // Six elements go in and two come out. One bad gain drops its preset, not the list, and "D"
    // shows that members may come in either order.
    const auto presets =
        eqPresetsFromJson(QString::fromUtf8(R"([{"name":"A","gains":[1]},)"
                                            R"({"name":5,"gains":[]},)"
                                            R"({"name":"B","gains":["x"]},)"
                                            R"({"name":"C"},)"
                                            R"("not an object",)"
                                            R"({"gains":[1,2,3,4,5,6,7,8,9,10,11],"name":"D"}])"));
    ASSERT_TRUE(presets);
    ASSERT_EQ(presets->size(), 2);
    EXPECT_EQ((*presets)[0], EqPreset(QStringLiteral("A"), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((*presets)[1], EqPreset(QStringLiteral("D"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    EXPECT_FALSE(eqPresetsFromJson(QStringLiteral("{\"name\":\"A\"}")));
    EXPECT_FALSE(eqPresetsFromJson(QStringLiteral("[")));
    // An empty array is a valid list without presets, which callers can tell from the empty
    // optional given for text that is no array.
    EXPECT_EQ(eqPresetsFromJson(QStringLiteral("[]")), QList<EqPreset>{});
}

TEST(EqCodec, PresetListRoundTripKeepsNamesExactly) {
    const QList<EqPreset> presets{
        EqPreset(QStringLiteral("ロック 🎸"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        EqPreset(QStringLiteral("  \"quoted\"\\ "), {-0.5, 0, 0, 0, 0, 0, 0, 0, 0, 12}),
    };
    const QString text = eqPresetsToJson(presets);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[{\"name\":\"ロック 🎸\",\"gains\":[1.0,2.0,")));
    EXPECT_EQ(eqPresetsFromJson(text), presets);
}

TEST(EqCodec, CustomGainsList) {
    // Writing does not pad: four gains give four strings.
    EXPECT_EQ(eqCustomToList({6, -2.5, 0, 0.1}),
              (QStringList{QStringLiteral("6.0"), QStringLiteral("-2.5"), QStringLiteral("0.0"),
                           QStringLiteral("0.1")}));

    // Entries that are not numbers count as 0 and do not reject the list. Exponents are read, so
    // "1e1" is 10, and the spaces around "3" are ignored.
    QStringList ten{"1", "2.5", "x", "", "-4.0", "1e1", "0", "0", "0", " 3 "};
    EXPECT_EQ(eqCustomFromList(ten), (QList<double>{1, 2.5, 0, 0, -4, 10, 0, 0, 0, 3}));
    // The count must be exactly ten. Nine entries are refused here, and the two added next make
    // eleven, which is refused too.
    ten.removeLast();
    EXPECT_FALSE(eqCustomFromList(ten));
    ten << "1"
        << "2";
    EXPECT_FALSE(eqCustomFromList(ten));
}

}  // namespace
}  // namespace orlun
