// The tag edit form: the change map it answers, mixed values in batch mode, the clear
// button, number fields, and the artwork (chosen, dropped, removed, too large, broken).

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "settings/l10n.h"
#include "widgets/desk_theme.h"
#include "ui/library/tag_edit_dialog.h"
#include "ui/library/tag_edit_flow.h"

namespace orlun {
namespace {

// Opens the tag edit form on made-up songs, fills its fields as a user would and checks the change
// map it answers. The form gets one set of read values per song and returns only the fields to be
// written, where std::monostate means that the field is to be cleared. With one song an emptied
// field counts as cleared; with several, emptiness means "leave as it is" and clearing needs its
// own button. Artwork is loaded in the background, so those checks wait for a result or a message.
class TagEditForm : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window.resize(1000, 800);
        new DeskTheme(&window, false);
        tagEditHooks() = {};
        tagEditHooks().snack = [this](QWidget*, const QString& t) { snacks << t; };
    }
    // The hooks are global and the snack hook holds a pointer to this fixture, so they must be
    // emptied before the fixture is gone.
    void TearDown() override { tagEditHooks() = {}; }

    // No file stands behind the path; it is only text for the form to show.
    static Track track(const QString& title) {
        Track t;
        t.path = QStringLiteral("/m/") + title + QStringLiteral(".flac");
        t.title = title;
        return t;
    }

    QWidget window;
    QStringList snacks;
};

TEST_F(TagEditForm, SingleModeAnswersOnlyWhatChanged) {
    TagEditDialog d(&window, {track(QStringLiteral("a"))},
                    {TagValues{{TagField::title, QStringLiteral("Song")},
                               {TagField::artist, QStringLiteral("Someone")},
                               {TagField::year, qint64(1999)}}});
    EXPECT_FALSE(d.saveEnabled());
    EXPECT_EQ(d.summary(), QString());
    EXPECT_EQ(d.field(TagField::year)->text(), QStringLiteral("1999"));
    EXPECT_NE(d.lyricsField(), nullptr);

    // The file had an artist, so an empty field is a change and is answered as cleared.
    d.field(TagField::artist)->setText(QString());
    EXPECT_EQ(d.changes(), (TagValues{{TagField::artist, std::monostate{}}}));
    EXPECT_EQ(d.summary(), QStringLiteral("Change artist"));
    d.field(TagField::title)->setText(QStringLiteral("  New "));
    // The artist was edited first but the title is named first: the summary has its own field
    // order.
    EXPECT_EQ(d.summary(), QStringLiteral("Change title, artist"));
    d.field(TagField::trackNo)->setText(QStringLiteral("7"));
    const TagValues now = d.changes();
    ASSERT_NE(now.find(TagField::trackNo), nullptr);
    // Number fields are answered as qint64, not as the typed text, and titles lose the spaces
    // around them.
    EXPECT_EQ(*now.find(TagField::trackNo), TagValue{qint64(7)});
    EXPECT_EQ(*now.find(TagField::title), TagValue{QStringLiteral("New")});
    setEnglish(false);
    // One song leaves the count out of the Japanese sentence, while three songs put it in front.
    // The language is read at the call, so switching it here is enough.
    EXPECT_EQ(changesSummary(1, TagValues{{TagField::title, QString()}, {TagField::artist, QString()}}),
              QStringLiteral("曲名・アーティストを変更します"));
    EXPECT_EQ(changesSummary(3, TagValues{{TagField::album, QString()}}),
              QStringLiteral("3 曲のアルバムを変更します"));
    setEnglish(true);
}

TEST_F(TagEditForm, NumberFieldsTakeDigitsOnlyUpToTheirLength) {
    TagEditDialog d(&window, {track(QStringLiteral("a"))}, {TagValues{}});
    struct Case {
        TagField field;
        const char* typed;
        const char* kept;
    } cases[] = {{TagField::year, "20245", "2024"},
                 {TagField::year, "19a8", "198"},
                 {TagField::trackNo, "1234", "123"},
                 {TagField::discTotal, "x9", "9"}};
    for (const Case& c : cases) {
        QLineEdit* e = d.field(c.field);
        e->clear();
        // Keys are sent one by one, so a refused letter must not stop the digits after it: 19a8
        // leaves 198, while 20245 stops at four characters.
        QTest::keyClicks(e, QLatin1String(c.typed));
        EXPECT_EQ(e->text(), QLatin1String(c.kept)) << c.typed;
    }
}

TEST_F(TagEditForm, BatchModeKeepsMixedValuesUnlessTypedOrCleared) {
    // The bytes need not be real pictures, as the form only has to see that they differ.
    const QByteArray art1("one"), art2("two");
    // The albums differ by one trailing space and still count as equal, so the field shows "Same"
    // and not the placeholder for mixed values.
    TagEditDialog d(&window,
                    {track(QStringLiteral("a")), track(QStringLiteral("b"))},
                    {TagValues{{TagField::artist, QStringLiteral("X")},
                               {TagField::album, QStringLiteral("Same")},
                               {TagField::art, art1}},
                     TagValues{{TagField::artist, QStringLiteral("Y")},
                               {TagField::album, QStringLiteral("Same ")},
                               {TagField::art, art2}}});
    EXPECT_TRUE(d.batch());
    // Title, track number and lyrics are not offered for several songs, so their lookups answer
    // null. The track total stays.
    for (TagField f : {TagField::title, TagField::trackNo, TagField::lyrics}) {
        EXPECT_FALSE(d.textFields().contains(f));
    }
    EXPECT_EQ(d.field(TagField::trackNo), nullptr);
    EXPECT_NE(d.field(TagField::trackTotal), nullptr);
    EXPECT_EQ(d.lyricsField(), nullptr);

    QLineEdit* artist = d.field(TagField::artist);
    EXPECT_EQ(artist->text(), QString());
    EXPECT_EQ(artist->placeholderText(), QStringLiteral("(multiple values)"));
    EXPECT_TRUE(d.clearOffered(TagField::artist));
    // The mixed field is empty on screen, but that must not be read as a wish to clear the artist.
    EXPECT_TRUE(d.changes().empty());
    artist->setText(QStringLiteral("Z"));
    EXPECT_EQ(d.changes(), (TagValues{{TagField::artist, QStringLiteral("Z")}}));
    // Back to untouched, so that the maps checked from here on hold no artist.
    artist->clear();

    // Album equal in both: emptying changes nothing; the clear button clears it.
    QLineEdit* album = d.field(TagField::album);
    EXPECT_EQ(album->text(), QStringLiteral("Same"));
    album->clear();
    EXPECT_TRUE(d.changes().empty());
    album->setText(QStringLiteral("Same"));
    d.pressClear(TagField::album);
    EXPECT_EQ(album->placeholderText(), QStringLiteral("(will be cleared)"));
    EXPECT_FALSE(d.clearOffered(TagField::album));
    EXPECT_EQ(d.changes(), (TagValues{{TagField::album, std::monostate{}}}));
    EXPECT_EQ(d.summary(), QStringLiteral("Change album of 2 songs"));
    // Typing takes the clear mark off again, so the new text wins over the earlier press of the
    // button.
    QTest::keyClicks(album, QStringLiteral("N"));
    EXPECT_FALSE(d.cleared().contains(TagField::album));
    EXPECT_EQ(d.changes(), (TagValues{{TagField::album, QStringLiteral("N")}}));
    // Puts the shared value back, which leaves the artwork as the only change in the last check.
    album->setText(QStringLiteral("Same"));

    // Mixed artwork: removable; removing answers art = null.
    EXPECT_EQ(d.previewText(), QStringLiteral("(multiple images)"));
    EXPECT_TRUE(d.removeEnabled());
    d.removeArt();
    EXPECT_EQ(d.previewText(), QStringLiteral("No artwork"));
    EXPECT_FALSE(d.removeEnabled());
    EXPECT_EQ(d.changes(), (TagValues{{TagField::art, std::monostate{}}}));
}

TEST_F(TagEditForm, TitlesNameTheSongs) {
    QList<Track> four;
    for (const char* t : {"A", "B", "C", "D"}) four << track(QLatin1String(t));
    EXPECT_EQ(TagEditDialog::titleText(4), QStringLiteral("Edit info for 4 songs"));
    // Up to three titles are listed in full. With four, the first two are named and the rest
    // counted, 4 - 2 = 2; a single song shows its path instead.
    EXPECT_EQ(TagEditDialog::subtitleText(four), QStringLiteral("A, B and 2 more"));
    EXPECT_EQ(TagEditDialog::subtitleText(four.mid(0, 3)), QStringLiteral("A, B, C"));
    EXPECT_EQ(TagEditDialog::subtitleText(four.mid(0, 1)), QStringLiteral("/m/A.flac"));
}

TEST_F(TagEditForm, DroppedImagesBecomeTheArtworkWithinLimits) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A 4000 x 3000 PNG with transparency.
    QImage big(4000, 3000, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        // Fills only the left half with red; the right half stays transparent for the colour check
        // further down.
        p.fillRect(0, 0, 2000, 3000, Qt::red);
    }
    // The capital suffix checks that the file type is recognised without regard to case.
    const QString png = tmp.filePath(QStringLiteral("cover.PNG"));
    ASSERT_TRUE(big.save(png, "PNG"));
    const QString broken = tmp.filePath(QStringLiteral("broken.jpg"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    // A tiny file that claims a huge picture: refused before decoding.
    const QString huge = tmp.filePath(QStringLiteral("huge.png"));
    {
        // One colour at one bit per pixel compresses very well, so the file stays small while its
        // header states 81 million pixels.
        QImage header(9000, 9000, QImage::Format_Mono);
        header.fill(0);
        ASSERT_TRUE(header.save(huge, "PNG"));
    }

    // Created on the heap because the test deletes it itself, to check at the end that the global
    // drop slot has been emptied.
    auto* d = new TagEditDialog(&window, {track(QStringLiteral("a"))}, {TagValues{}});
    d->open();
    ASSERT_TRUE(bool(tagEditDropSlot));
    // The slot answers true even though the file is refused: the drop was handled, and the message
    // tells the user why nothing changed.
    EXPECT_TRUE(tagEditDropSlot({QStringLiteral("/m/song.mp3")}));
    EXPECT_EQ(snacks.last(), QStringLiteral("Artwork must be a JPEG or PNG image"));

    // The song in front of the picture is passed over, and the first usable image is taken.
    EXPECT_TRUE(tagEditDropSlot({QStringLiteral("/m/song.mp3"), png}));
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->shownArt().has_value(); }, 10000));
    const QImage cover = QImage::fromData(*d->shownArt());
    // The longer side is brought to 1500, a factor of 0.375, and 3000 x 0.375 gives 1125.
    EXPECT_EQ(cover.size(), QSize(1500, 1125));
    // Pixel 1400 of 1500 lies in the formerly transparent right half. Red alone would also be high
    // in the red half, so green is what tells white from red.
    EXPECT_GT(qRed(cover.pixel(1400, 500)), 240);
    EXPECT_GT(qGreen(cover.pixel(1400, 500)), 240);  // white where it was transparent
    const TagValues withArt = d->changes();
    const TagValue* art = withArt.find(TagField::art);
    ASSERT_NE(art, nullptr);
    // These two bytes begin a JPEG, so the transparent PNG has been stored as JPEG.
    EXPECT_EQ(std::get<QByteArray>(*art).left(2), QByteArray("\xFF\xD8"));

    // Messages arrive later, so the count is noted first and each drop is awaited by one more
    // message before the next is made.
    const qsizetype before = snacks.size();
    d->onDrop({broken});
    ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.size() > before; }, 5000));
    EXPECT_EQ(snacks.last(), QStringLiteral("Could not read the image"));
    d->onDrop({huge});
    ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.size() > before + 1; }, 5000));
    EXPECT_EQ(snacks.last(), QStringLiteral("The image is too large"));
    EXPECT_TRUE(d->shownArt().has_value());  // the artwork stays as it was

    d->done();
    delete d;
    EXPECT_FALSE(bool(tagEditDropSlot));
}

}  // namespace
}  // namespace orlun
