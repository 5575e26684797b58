// The update note: its text for every verdict and side in both languages, the names it
// gives the other device, and the note itself (no space without a text, "Check for
// Updates…" only for an update here, "Close" only with a close action).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_button.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_theme.h"
#include "support/wait_for.h"
#include "ui/sync/sync_update_note.h"

namespace orlun {
namespace {

// Switches the language for one scope. The destructor goes back to English rather than to the
// earlier language, so a test that ends or fails halfway still leaves English behind, which the
// fixture also sets.
struct Lang {
    explicit Lang(bool english) { setEnglish(english); }
    ~Lang() { setEnglish(true); }
};

// nullptr: absent.
UpdateNoteFacts facts(SyncCompat verdict, const char* name, const char* platform, bool pairing, bool inviter = false,
                      bool phone = false) {
    UpdateNoteFacts f;
    f.verdict = verdict;
    // A null pointer leaves the optional unset, while "" gives a present but empty name. The table
    // uses both, and the note must treat them alike by falling back to the platform.
    if (name) f.name = QString::fromUtf8(name);
    if (platform) f.platform = QString::fromUtf8(platform);
    f.pairing = pairing;
    f.inviter = inviter;
    f.phone = phone;
    return f;
}

TEST(UpdateNote, TextsInBothLanguages) {
    using C = SyncCompat;
    // Either both texts are null or both are set, because whether a note appears does not depend
    // on the language.
    struct Case {
        UpdateNoteFacts facts;
        const char* en;  // nullptr: no text
        const char* ja;
    };
    // The rows differ in how the other device is named. "  Studio " is trimmed. The platform is
    // added only where that device needs the update: "Studio" becomes "Studio (Windows)", "Office
    // Mac" already says Mac and stays as it is, and linux has no label of its own and gives "PC".
    // With neither name nor platform, the wording depends on the verdict, the pairing and the
    // phone flag.
    const std::vector<Case> cases = {
        {facts(C::ok, "Studio", "windows", true), nullptr, nullptr},
        {facts(C::unknown, "Studio", "windows", false), nullptr, nullptr},
        {facts(C::updateSelf, "  Studio ", "windows", true),
         "Orlun Player on this PC is out of date, so it could not pair with Studio. Update Orlun Player on this PC",
         "このパソコンの Orlun Player が古いため、Studio とペアリングできませんでした。このパソコンの Orlun Player を更新してください"},
        {facts(C::updateSelf, nullptr, nullptr, false), "Update Orlun Player on this PC to sync with the other PC",
         "このパソコンの Orlun Player を更新してください。更新すると もう 1 台のパソコン と同期できます"},
        {facts(C::updatePeer, nullptr, nullptr, true, true),
         "Could not pair because Orlun Player on the other device is out of date. Update it on the other device, then "
         "scan the QR code again",
         "相手の端末 の Orlun Player が古いため、ペアリングできませんでした。相手の端末 の Orlun Player "
         "を更新してから、もう一度 QR コードを読み取ってください"},
        {facts(C::updatePeer, "Office Mac", "macos", false), "Update Orlun Player on Office Mac to sync",
         "Office Mac の Orlun Player を更新してください。更新すると同期できます"},
        {facts(C::updatePeer, "Studio", "windows", false), "Update Orlun Player on Studio (Windows) to sync",
         "Studio（Windows）の Orlun Player を更新してください。更新すると同期できます"},
        {facts(C::updatePeer, "", "android", false, false, true), "Update Orlun Player on Android to sync",
         "Android の Orlun Player を更新してください。更新すると同期できます"},
        {facts(C::updatePeer, nullptr, nullptr, false, false, true), "Update Orlun Player on phone to sync",
         "スマホ の Orlun Player を更新してください。更新すると同期できます"},
        {facts(C::updatePeer, "Den", "linux", false), "Update Orlun Player on Den (PC) to sync",
         "Den（パソコン）の Orlun Player を更新してください。更新すると同期できます"},
    };
    for (const Case& c : cases) {
        for (const bool english : {true, false}) {
            // Must stand before the text is made, since the facts carry no language and the words
            // are chosen inside updateNoteText.
            Lang lang(english);
            const std::optional<QString> text = updateNoteText(c.facts);
            const char* want = english ? c.en : c.ja;
            if (!want) {
                // The text is dereferenced only when the check fails, that is, when it holds a
                // value.
                EXPECT_FALSE(text) << text->toStdString();
            } else {
                // Asserted because the next line dereferences the text; a missing one ends the
                // whole test, not just this case.
                ASSERT_TRUE(text) << want;
                EXPECT_EQ(*text, QString::fromUtf8(want));
            }
        }
    }
}

TEST(UpdateNote, NamesOfTheOtherDevice) {
    // The first checks are English whatever language the process started in.
    Lang en(true);
    EXPECT_EQ(platformLabel(QStringLiteral("ios"), true), QStringLiteral("iPhone"));
    EXPECT_EQ(platformLabel(std::nullopt, true), QStringLiteral("phone"));
    EXPECT_EQ(platformLabel(QStringLiteral("linux"), false), QStringLiteral("PC"));
    // A name of one space counts as no name, and without a platform the caller's fallback is used
    // instead of "PC".
    EXPECT_EQ(nameInNote(QStringLiteral(" "), std::nullopt, false, QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(nameInNote(std::nullopt, QStringLiteral("macos"), false, QStringLiteral("fallback")), QStringLiteral("Mac"));
    // The label "iPhone" is already in the name when case is ignored, so no "(iPhone)" is
    // appended.
    EXPECT_EQ(peerLabel(QStringLiteral("my iphone"), QStringLiteral("ios"), true), QStringLiteral("my iphone"));
    // Takes over while the first Lang is still alive; at the end of the test both destructors set
    // English, so their order does not matter.
    Lang ja(false);
    EXPECT_EQ(platformLabel(std::nullopt, false), QStringLiteral("パソコン"));
    EXPECT_EQ(peerLabel(QStringLiteral("Studio"), QStringLiteral("windows"), false), QStringLiteral("Studio（Windows）"));
}

class UpdateNoteView : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window = std::make_unique<QWidget>();
        new DeskTheme(window.get(), false);
    }
    // Called by the test itself and not by SetUp, so that a note can first be built in a window
    // that has no preferences.
    void withPrefs() {
        // Stands in for the host's side of the update channel: it records the method name and
        // answers with an empty value.
        hub.setHostHandler(QStringLiteral("orlun/update"), window.get(), [this](QString method, QVariant) -> QCoro::Task<QVariant> {
            asked.append(method);
            co_return QVariant();
        });
        prefs = new DesktopPrefs(&hub, window.get());
        new DeskScope(window.get(), nullptr, nullptr, prefs, nullptr);
    }
    // Members are destroyed in reverse order, so the hub outlives the window, which was handed to
    // the hub and to the preferences together with the hub's address.
    ChannelHub hub;
    std::unique_ptr<QWidget> window;
    DesktopPrefs* prefs = nullptr;
    QStringList asked;
};

TEST_F(UpdateNoteView, NoTextTakesNoSpace) {
    SyncUpdateNote note(facts(SyncCompat::ok, "A", "windows", true), [] {}, false, window.get());
    EXPECT_FALSE(note.text());
    // Asks isHidden and not isVisible: the window is not shown here, so even a note with a text
    // would report that it is not visible.
    EXPECT_TRUE(note.isHidden());
    EXPECT_EQ(note.maximumHeight(), 0);
}

TEST_F(UpdateNoteView, OffersTheUpdateCheckOnlyForThisComputer) {
    // Without the window preferences there is nothing to check with.
    SyncUpdateNote bare(facts(SyncCompat::updateSelf, "A", "windows", true), {}, false, window.get());
    EXPECT_FALSE(bare.offersUpdate());
    EXPECT_FALSE(bare.offersClose());

    // Only now do preferences exist in the window; the note above had to be built before this
    // call.
    withPrefs();
    int closes = 0;
    SyncUpdateNote self(facts(SyncCompat::updateSelf, "A", "windows", true), [&] { ++closes; }, false, window.get());
    EXPECT_TRUE(self.offersUpdate());
    EXPECT_TRUE(self.offersClose());
    SyncUpdateNote peer(facts(SyncCompat::updatePeer, "A", "windows", false), {}, true, window.get());
    // Preferences are present this time, so it is the verdict alone that withholds the update
    // check.
    EXPECT_FALSE(peer.offersUpdate());
    // An empty close function means no close button.
    EXPECT_FALSE(peer.offersClose());
    EXPECT_EQ(peer.findChild<QLabel*>(QStringLiteral("noteText"))->text(),
              QStringLiteral("Update Orlun Player on A (Windows) to sync"));

    // Found by object name, so the names "noteClose" and "noteText" are part of what this test
    // relies on. The click runs the action before it returns.
    self.findChild<DeskButton*>(QStringLiteral("noteClose"))->click();
    EXPECT_EQ(closes, 1);
    // The task succeeds for a widget inside the window with preferences and must have asked the
    // host something; for a null widget it ends with false.
    EXPECT_TRUE(orlun::test::waitFor(openSelfUpdate(&self)));
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_FALSE(orlun::test::waitFor(openSelfUpdate(nullptr)));
}

}  // namespace
}  // namespace orlun
