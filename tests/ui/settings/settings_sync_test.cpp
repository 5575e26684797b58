// The settings screen's Sync section over a real sync service: the paired count, this
// computer's name and its dialog, and one row per paired computer whose switch keeps that
// computer's songs here and follows the sync service.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "settings/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_switch.h"
#include "widgets/desk_theme.h"
#include "widgets/overlay_dialog.h"
#include "sync/base/base_fixture.h"
#include "sync/base/sync_base_status.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "ui/settings/settings_sync_hooks.h"
#include "ui/settings/settings_view.h"
#include "support/wait_until.h"

namespace orlun {
namespace {

bool settle(const std::function<bool()>& done) {
    return test::waitUntil(done);
}

QStringList labelsOf(const QWidget* w) {
    QStringList out;
    if (!w) return out;
    for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
}

TEST(SettingsSyncTexts, PairedNameAndKeepRows) {
    struct Case {
        bool english;
        QString paired0, paired3, none, title, songs;
    } cases[] = {
        {true, "0", "3", "None", "Also keep Studio's songs on this PC", "Songs on this PC (total): 1204"},
        {false, "0 台", "3 台", "なし", "Studio の曲もこのパソコンに置く", "このパソコンに入る曲（全体）: 1204 曲"},
    };
    for (const Case& c : cases) {
        setEnglish(c.english);
        EXPECT_EQ(SettingsView::pairedText(0), c.paired0);
        EXPECT_EQ(SettingsView::pairedText(3), c.paired3);
        EXPECT_EQ(SettingsView::deviceNameText(QString()), c.none);
        EXPECT_EQ(SettingsView::deviceNameText(QStringLiteral("Desk")), QStringLiteral("Desk"));
        EXPECT_EQ(SettingsView::keepSongsTitle(QStringLiteral("Studio")), c.title);
        EXPECT_EQ(SettingsView::keepSongsText(1204), c.songs);
    }
    setEnglish(true);
}

class SettingsSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window.resize(1100, 1400);
        new DeskTheme(&window, false);
        new AppScope(&window, &services);
        new DeskScope(&window, nullptr, nullptr, nullptr, nullptr);
        new DeskNavScope(&window, &nav);
        SettingsView::syncHooks() = settingsSyncHooks(&status);
    }
    void TearDown() override { SettingsView::syncHooks() = {}; }

    // Starts both computers and pairs `other` into this one's peer book; rounds stay off so
    // the screen is all that moves.
    QString pair() {
        here.start();
        other.start();
        here.base->stack().paused = true;
        here.base->stack().node().book().save(test::peerFor(*other.base));
        return other.base->stack().identity().deviceId();
    }
    SettingsView* makeView() {
        auto* view = new SettingsView(1000, &window);
        view->resize(1000, 1400);
        window.show();
        QApplication::processEvents();
        return view;
    }
    QWidget* computerRow(SettingsView* view, const QString& id) {
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (w->property("computer").toString() == id) return w;
        }
        return nullptr;
    }
    QWidget* named(SettingsView* view, const char* name) {
        return view->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // Requests of the sync service may still end after it stopped: their timers need a clock
    // that outlives the test.
    static ManualClock& sharedClock() {
        static auto* clock = new ManualClock(1'700'000'000'000);
        return *clock;
    }
    ManualClock& clock = sharedClock();
    test::Desk here{clock};
    test::Desk other{clock};
    SyncBaseStatus status{*here.base};
    AppServices services;
    DeskNav nav{[](const QList<Track>&, int, const DeskPlayOptions&) {}};
    QWidget window;
};

TEST_F(SettingsSyncTest, ComputerRowsKeepTheirSongsAndFollowTheSyncService) {
    SettingsView* view = makeView();
    // Before the start: no devices, no name row, no computers.
    EXPECT_TRUE(labelsOf(named(view, "pairedRow")).contains(QStringLiteral("0")));
    EXPECT_EQ(named(view, "pcNameRow"), nullptr);

    const QString id = pair();
    here.base->pairing().setDeviceName(QString());  // notifies: the screen rebuilds
    ASSERT_TRUE(settle([&] { return computerRow(view, id) != nullptr; }));
    EXPECT_TRUE(labelsOf(named(view, "pairedRow")).contains(QStringLiteral("1")));
    EXPECT_TRUE(labelsOf(named(view, "pcNameRow")).contains(QStringLiteral("None")));
    const QString name = here.base->pairing().peerNameFor(id);
    ASSERT_FALSE(name.isEmpty());
    QWidget* row = computerRow(view, id);
    EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("Also keep ") + name + QStringLiteral("'s songs on this PC")));
    EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("Songs on this PC (total): 0")));
    auto* toggle = row->findChild<DeskSwitch*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());

    // The switch asks the sync service to keep the computer's songs; the rebuilt row shows it.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(here.base->pairing().keepsFilesOf(id));
    ASSERT_TRUE(settle([&] {
        QWidget* r = computerRow(view, id);
        return r && r->findChild<DeskSwitch*>() != toggle && r->findChild<DeskSwitch*>()->isOn();
    }));
    // A change made elsewhere (the Sync screen) shows here too.
    here.base->pairing().chooseBaseFiles(id, false);
    ASSERT_TRUE(settle([&] {
        QWidget* r = computerRow(view, id);
        return r && !r->findChild<DeskSwitch*>()->isOn();
    }));

    // The Paired row opens the Sync screen.
    QWidget* paired = named(view, "pairedRow");
    QTest::mouseClick(paired, Qt::LeftButton, {}, QPoint(paired->width() / 2, paired->height() / 2));
    EXPECT_EQ(nav.place().section, DeskSection::sync);

    // Forgetting the computer takes its row away.
    here.base->stack().node().book().remove(id);
    here.base->pairing().setDeviceName(QString());
    ASSERT_TRUE(settle([&] { return computerRow(view, id) == nullptr; }));
    EXPECT_TRUE(labelsOf(named(view, "pairedRow")).contains(QStringLiteral("0")));
}

TEST_F(SettingsSyncTest, NameDialogStoresTheNameAndABlankOneClearsIt) {
    pair();
    SettingsView* view = makeView();
    auto open = [&]() -> QLineEdit* {
        QWidget* row = named(view, "pcNameRow");
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        if (!settle([&] { return window.findChild<QLineEdit*>(QStringLiteral("pcNameField")) != nullptr; })) return nullptr;
        return window.findChild<QLineEdit*>(QStringLiteral("pcNameField"));
    };
    auto gone = [&] {
        return settle([&] { return window.findChild<OverlayDialog*>(QStringLiteral("pcNameDialog")) == nullptr; });
    };
    auto button = [&](const QString& text) -> QAbstractButton* {
        auto* dialog = window.findChild<OverlayDialog*>(QStringLiteral("pcNameDialog"));
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (b->text() == text) return b;
        }
        return nullptr;
    };

    // The field starts with the stored name; typing and Enter stores the new one and the row
    // shows it.
    const QString before = here.base->pairing().deviceName();
    QLineEdit* field = open();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), before);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Studio"));
    EXPECT_TRUE(labelsOf(window.findChild<OverlayDialog*>(QStringLiteral("pcNameDialog"))).contains(QStringLiteral("6/32")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(gone());
    EXPECT_EQ(here.base->pairing().deviceName(), QStringLiteral("Studio"));
    ASSERT_TRUE(settle([&] { return labelsOf(named(view, "pcNameRow")).contains(QStringLiteral("Studio")); }));

    // At most 32 characters; Cancel keeps the stored name.
    field = open();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Studio"));
    field->clear();
    QTest::keyClicks(field, QString(40, QLatin1Char('n')));
    EXPECT_EQ(field->text().size(), 32);
    QTest::mouseClick(button(QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(gone());
    EXPECT_EQ(here.base->pairing().deviceName(), QStringLiteral("Studio"));

    // A blank name saved clears the stored one; the row reads None.
    field = open();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("   "));
    QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
    ASSERT_TRUE(gone());
    EXPECT_TRUE(here.base->pairing().deviceName().isEmpty());
    ASSERT_TRUE(settle([&] { return labelsOf(named(view, "pcNameRow")).contains(QStringLiteral("None")); }));
}

}  // namespace
}  // namespace orlun
