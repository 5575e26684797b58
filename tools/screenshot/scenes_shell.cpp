// Scenes of the desktop shell's foundations: the title bar with the search box over a
// screen header and the shared controls, the icon set, a context menu with a submenu, and a
// dialog on the overlay layer.

#include <QApplication>
#include <QDirIterator>
#include <QMouseEvent>
#include <QPainter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screenshot_scene.h"
#include "widgets/back_link.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_search_box.h"
#include "widgets/desk_text.h"
#include "shell/desk_title_bar.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "widgets/menu_panel.h"
#include "widgets/or_icon.h"
#include "widgets/overlay_dialog.h"
#include "widgets/small_button.h"
#include "widgets/small_button_like.h"

namespace orlun::shot {
namespace {

// Builds four scenes from made-up content: shared controls, the icon set, an open menu and an open
// dialog. Each content builder returns a page without a parent, and `frame` puts it beside a side
// strip under the title bar, which also gives it its owner. The menu and dialog scenes reuse the
// controls page and add their popup in the step that runs once the window is shown. The song count
// in the controls header comes from matching file names in the library folder and its subfolders,
// without opening the files.
int countSongs(const QString& dir) {
    // An empty path counts as no songs instead of being left to Qt to resolve.
    if (dir.isEmpty()) return 0;
    int n = 0;
    // Qt matches these patterns without regard to case unless told otherwise, so `A.MP3` counts
    // too. Linked folders are not entered, because the flag for following them is not given.
    QDirIterator it(dir, {"*.mp3", "*.flac", "*.m4a", "*.ogg", "*.opus", "*.wav"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Moves the iterator on; without it `hasNext` would stay true and the loop would not end.
        it.next();
        ++n;
    }
    return n;
}

// A plain panel painted in a palette colour.
class Fill : public QWidget {
public:
    Fill(std::function<QColor(const QWidget*)> colour, QWidget* parent = nullptr)
        : QWidget(parent), _colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is asked for at each paint and not stored, so a repaint after a theme change
        // picks up the new palette.
        p.fillRect(rect(), _colour(this));
    }

private:
    std::function<QColor(const QWidget*)> _colour;
};

// The window frame every shell scene shares: title bar, a side strip and the main area.
QWidget* frame(QWidget* window, const SceneContext& ctx, QWidget* content) {
    auto* root = new Fill([](const QWidget* w) { return OrPalette::of(w).bg; }, window);
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The 220 here matches the fixed width of the side strip below; change the two together.
    col->addWidget(new DeskTitleBar(220, root));
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    auto* side = new Fill([](const QWidget* w) { return DeskColors::of(w).panel; }, root);
    side->setFixedWidth(220);
    auto* sideCol = new QVBoxLayout(side);
    sideCol->setContentsMargins(16, 16, 16, 16);
    sideCol->setSpacing(10);
    // The list keeps the addresses of the icon strings, not copies, so the strings must outlive
    // the loop that reads them.
    const QList<std::pair<QString, const QString*>> sections{
        {dt("曲", "Songs"), &DeskIcons::note()},        {dt("アルバム", "Albums"), &DeskIcons::album()},
        {dt("アーティスト", "Artists"), &DeskIcons::artist()}, {dt("フォルダ", "Folders"), &DeskIcons::folder()},
        {dt("同期", "Sync"), &DeskIcons::sync()},        {dt("設定", "Settings"), &DeskIcons::gear()}};
    for (const auto& [label, icon] : sections) {
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        // The icon colour is fixed here from the context's theme, unlike the panel behind it,
        // which looks its colour up while painting.
        line->addWidget(new OrIcon(*icon, 16, ctx.dark ? OrPalette::dark().text
                                                       : OrPalette::light().text,
                                   std::nullopt, side));
        // Stretch 1 gives the label what the icon leaves over. The strip's 220 less 16 of margin
        // on either side makes 188 for the icon, the gap of 10 and the text.
        line->addWidget(new ElidedLabel(label, ds(13), {}, side), 1);
        sideCol->addLayout(line);
    }
    // Takes up the spare height, which keeps the entries together at the top.
    sideCol->addStretch(1);
    row->addWidget(side);
    // The strip has a fixed width, so the content gets the rest: 880 of a window 1100 wide. Adding
    // it to the layout also makes it a child of `root`.
    row->addWidget(content, 1);
    col->addLayout(row, 1);
    return root;
}

QWidget* controlsContent(QWidget* window, const SceneContext& ctx) {
    // The play callback ignores its tracks, so nothing on the page can start playback.
    auto* nav = new DeskNav([](const QList<Track>&, int, const DeskPlayOptions&) {}, window);
    // Has no parent yet; `frame` adopts it when it adds the page to its row.
    auto* page = new QWidget();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const int songs = countSongs(ctx.libraryDir);
    auto* search = new DeskSearchBox(*nav, 260);
    // The text in the box and the query behind it are set separately and must agree for the
    // picture to make sense.
    nav->searchText().setText(QStringLiteral("Demo"));
    nav->setQuery(QStringLiteral("Demo"));
    col->addWidget(new MainHead(dt("曲", "Songs"), dt(QString::number(songs) + QStringLiteral(" 曲"), enN(songs, QStringLiteral("song"))), {},
                                {search, new DeskButton(dt("シャッフル", "Shuffle"), [] {},
                                                        DeskIcons::shuffle()),
                                 new DeskButton(dt("再生", "Play"), [] {}, DeskIcons::play(),
                                                true)}));
    auto* body = new QWidget();
    auto* grid = new QVBoxLayout(body);
    grid->setContentsMargins(20, 10, 20, 20);
    grid->setSpacing(14);
    grid->addWidget(new BackLink(dt("アルバム", "Albums"), [] {}), 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(new DeskButton(dt("追加", "Add"), [] {}, DeskIcons::plus()));
    // The callback is empty here, where the neighbouring buttons get a lambda that does nothing;
    // this is the only thing that sets it apart as the disabled example.
    buttons->addWidget(new DeskButton(dt("無効", "Disabled"), {}));
    buttons->addWidget(new DeskButton(dt("小", "Small"), [] {}, DeskIcons::edit(), false, true));
    buttons->addWidget(new DeskButton(dt("黄色", "Yellow accent"), [] {}, DeskIcons::play(), true,
                                      false, argb(0xFFFFD54F)));
    buttons->addWidget(new SmallButton(dt("並べ替え", "Sort"), DeskIcons::list(), DeskIcons::down(),
                                       [](QPointF) {}));
    // No label and no second icon, to show the button in its smallest form.
    buttons->addWidget(new SmallButton({}, DeskIcons::more(), {}, [](QPointF) {}));
    buttons->addWidget(new SmallButtonLike(dt("オフ", "Off"), [](QPointF) {}));
    buttons->addStretch(1);
    grid->addLayout(buttons);
    grid->addWidget(new ElidedLabel(DeskOs::closedToTrayHelp(), ds(12), [](const OrPalette& p) {
        return p.textDim;
    }));
    // Absorbs the height left over, so the rows above keep their natural size.
    grid->addStretch(1);
    col->addWidget(body, 1);
    return page;
}

QWidget* iconsContent(const SceneContext& ctx) {
    // The theme comes from the context because the page has no parent yet from which a palette
    // could be taken.
    const OrPalette& pal = ctx.dark ? OrPalette::dark() : OrPalette::light();
    auto* page = new QWidget();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new MainHead(dt("アイコン", "Icons"), enN(int(DeskIcons::all().size()), "icon")));
    auto* body = new QWidget();
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(20, 6, 20, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int i = 0;
    for (const auto& [name, svg] : DeskIcons::all()) {
        auto* cell = new QWidget();
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new OrIcon(*svg, 24, pal.text, false), 0, Qt::AlignHCenter);
        v->addWidget(new ElidedLabel(name, ds(10), [](const OrPalette& p) { return p.textDim; }),
                     0, Qt::AlignHCenter);
        // Fills the grid row by row, ten to a row: the icon with index 23 goes to row 2, column 3.
        grid->addWidget(cell, i / 10, i % 10);
        ++i;
    }
    // The shared player icons, with the glow the dark palette gives them.
    int c = 0;
    for (const QString* svg : {&OrIcons::play(), &OrIcons::pause(), &OrIcons::close(),
                               &OrIcons::gear()}) {
        auto* icon = new OrIcon(*svg, 28, pal.bandAccent, std::nullopt);
        // A 28 icon in a 56 box has 14 to spare on each side, which leaves room for the glow.
        icon->setFixedSize(56, 56);
        // Row 4 is free as long as the set above has at most 40 icons, which fill rows 0 to 3.
        // Changing the number of columns means moving this row too.
        grid->addWidget(icon, 4, c++, Qt::AlignCenter);
    }
    col->addWidget(body, 1);
    return page;
}

QList<DeskMenuItem> demoMenu() {
    QList<DeskMenuItem> items;
    items << DeskMenuItem::entry(dt("再生", "Play"), [] {}, DeskIcons::play());
    // Held in a variable because the shortcut is set after the entry is made. The list takes a
    // copy, so fields must be changed before the entry is appended.
    DeskMenuItem next = DeskMenuItem::entry(dt("次に再生", "Play next"), [] {}, DeskIcons::next());
    next.shortcut = DeskOs::shortcut("N");
    items << next;
    // Needs no action of its own, since it leads to the submenu. It must stay the third item,
    // because the menu scene points at it by position.
    DeskMenuItem add = DeskMenuItem::entry(dt("プレイリストに追加", "Add to playlist"), {},
                                           DeskIcons::list());
    add.submenu = QList<DeskMenuItem>{DeskMenuItem::entry(dt("新しいプレイリスト…", "New playlist…"),
                                                          [] {}, DeskIcons::plus()),
                                      DeskMenuItem::sep(),
                                      DeskMenuItem::entry("Road trip", [] {}),
                                      DeskMenuItem::entry("Evening", [] {})};
    items << add;
    DeskMenuItem edit = DeskMenuItem::entry(dt("タグを編集", "Edit tags"), [] {}, DeskIcons::edit());
    edit.enabled = false;
    items << edit << DeskMenuItem::sep();
    items << DeskMenuItem::entry(dt("フォルダを表示", "Show in folder"), [] {}, DeskIcons::open());
    DeskMenuItem remove = DeskMenuItem::entry(dt("削除", "Remove"), [] {}, DeskIcons::trash());
    remove.danger = true;
    items << remove;
    return items;
}

class DemoDialog : public OverlayDialog {
public:
    explicit DemoDialog(QWidget* context) : OverlayDialog(context) {
        setPanelWidth(420);
        panelLayout()->addWidget(new ElidedLabel(dt("曲を削除しますか？", "Remove 2 songs?"),
                                                 ds(16).withWeight(700), {}));
        auto* body = new QLabel(DeskOs::firewallHelp());
        body->setWordWrap(true);
        body->setFont(ds(12.5).font());
        // Naming a palette role instead of a colour lets the dimmed text follow the theme.
        body->setForegroundRole(QPalette::PlaceholderText);
        panelLayout()->addWidget(body);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        // Both buttons end the dialog through `done`; only the confirming one passes true. Nothing
        // is deleted in either case.
        row->addWidget(new DeskButton(dt("キャンセル", "Cancel"), [this] { done(); }));
        row->addWidget(new DeskButton(DeskOs::trash(), [this] { done(true); }, DeskIcons::trash(),
                                      true));
        panelLayout()->addLayout(row);
    }
};

// Runs while the program's globals are initialised, so the scenes are known without a call from
// elsewhere.
const bool registered = [] {
    addScene({"shell", 10,
              [](QWidget* w, const SceneContext& c) { return frame(w, c, controlsContent(w, c)); },
              {}});
    addScene({"icons", 20,
              [](QWidget* w, const SceneContext& c) { return frame(w, c, iconsContent(c)); }, {}});
    addScene({"menu", 30,
              [](QWidget* w, const SceneContext& c) { return frame(w, c, controlsContent(w, c)); },
              [](QWidget* w, const SceneContext&) {
                  DeskMenu* menu = showDeskMenu(w, {520, 180}, demoMenu(), QStringLiteral("Demo Artist — Tone"));
                  // Hover the playlist entry so its submenu shows.
                  MenuPanel* panel = menu->mainPanel();
                  // The height adds up to 105: 30 above the entries, two entries of 30 each, then
                  // 15 to reach the middle of the third. Another entry before it, or a different
                  // row height, needs new numbers here.
                  QMouseEvent move(QEvent::MouseMove, QPointF(60, 5 + 25 + 2 * 30 + 15),
                                   panel->mapToGlobal(QPointF(60, 5 + 25 + 2 * 30 + 15)),
                                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                  // `sendEvent` delivers before it returns, which is why the event may live on the
                  // stack; `postEvent` would need one on the heap.
                  QApplication::sendEvent(panel, &move);
              }});
    addScene({"dialog", 40,
              [](QWidget* w, const SceneContext& c) { return frame(w, c, controlsContent(w, c)); },
              [](QWidget* w, const SceneContext&) { (new DemoDialog(w))->open(); }});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
