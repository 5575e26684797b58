/*
 * Leads through five setup steps shown in one card over a two-tone page with an optional row of
 * animals. _step decides what stepContent builds and what the primary button does; each change of
 * step or of the folder list goes through rebuild, which replaces the whole page. Folder changes
 * are stored at once, while the login choice waits in _startAtLogin until step 4 is left. The
 * coroutines can outlast the view, so they hold a QPointer to it and check it after a wait before
 * using members.
 */
#include "shell/welcome_view.h"

#include "widgets/qr_box.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "core/async.h"
#include "library/folder_library.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_switch.h"
#include "widgets/desk_text.h"
#include "shell/desk_title_bar.h"
#include "widgets/logo_view.h"
#include "desktop/desktop_adapter.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "widgets/styled_label.h"
#include "widgets/surface_card.h"
#include "shell/welcome_page.h"

namespace orlun {
namespace {

// The flow's texts wrap.
QLabel* text(const QString& s, const TextStyle& style, const QColor& color, QWidget* parent) {
    return styledLabel(s, style, color, parent, true);
}



// A clickable row.
class TapRow : public QWidget {
public:
    TapRow(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the press of the left button, without waiting for the release. The icon and label
    // laid over a row are its children.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _tap) _tap();
    }

private:
    std::function<void()> _tap;
};

// The progress segments.
class Segments : public QWidget {
public:
    // The step is fixed for the widget's life; rebuild makes new segments for each page, so no
    // setter is needed.
    Segments(int step, QWidget* parent) : QWidget(parent), _step(step) { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const OrPalette& pal = OrPalette::of(this);
        // Five segments share the width left by four gaps of 6 px. In the card, 560 wide with
        // margins of 32, that is (496 − 24) / 5 = 94.4 px each.
        const double w = (width() - 4 * 6) / 5.0;
        for (int i = 1; i <= 5; ++i) {
            QPainterPath seg;
            seg.addRoundedRect(QRectF((i - 1) * (w + 6), 0, w, 5), 3, 3);
            // The current step counts as reached: on step 3 the first three segments have the
            // accent colour.
            p.fillPath(seg, i <= _step ? pal.accent : pal.border);
        }
    }

private:
    int _step;
};

}  // namespace

WelcomeView::WelcomeView(std::function<void()> onDone, WelcomeDeps deps, QWidget* parent)
    : QWidget(parent),
      _onDone(std::move(onDone)),
      _desktop(deps.desktop),
      _folders(deps.folders),
      _prefs(deps.prefs),
      _newInvite(std::move(deps.newInvite)) {
    // Thrown before any child widget or hook exists. next() calls the function without testing it,
    // so a view without one must not come into being.
    if (!_newInvite) throw std::invalid_argument("WelcomeView needs a way to make pairing invites");
    setObjectName(QStringLiteral("welcomeView"));
    if (deps.animals) {
        // Under the card and the title bar; the pointer passes through to the page.
        _animals = deps.animals(this, AnimalRowGait::walk);
        _animals->lower();
    }
    QPointer<WelcomeView> self(this);
    // Both the folder picker and drops ask through this function, and a view that is gone counts
    // as a refusal. A lambda's captures live in the function object and not in the coroutine's
    // frame, so self is read only before the wait; afterwards that object may have gone with the
    // view.
    confirmBroad = [self](QString path) -> QCoro::Task<bool> {
        if (!self) co_return false;
        auto asking = confirmBroadMusicDir(self, path);
        co_return co_await std::move(asking);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DeskTitleBar(220, this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page's two tones show through the scroll view: nothing above the page paints a
    // background of its own.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // rebuild() reads _scroll, so it has to be set before the first call.
    _scroll = scroll;
    layout->addWidget(scroll, 1);
    rebuild();
    // Gives the row a first place from the present size; later sizes arrive through resizeEvent.
    placeAnimals();
}

// The cell for one of eight animals, at most 104 × 56, with 48 px of the page kept free. A page
// 880 wide just reaches the full size; at 688 the cell is 80 wide and about 43 high. Below 48 the
// width turns negative, which placeAnimals takes as no room.
QSizeF WelcomeView::animalBox(double pageWidth) {
    const double w = std::min(104.0, (pageWidth - 48) / 8);
    return {w, 56 * w / 104};
}

void WelcomeView::resizeEvent(QResizeEvent*) { placeAnimals(); }

void WelcomeView::placeAnimals() {
    if (!_animals) return;
    const QRectF page(0, DeskTitleBar::barHeight, width(), height() - DeskTitleBar::barHeight);
    const QSizeF box = animalBox(page.width());
    // On a page lower than 620 px the row is hidden, since it would stand too close to the card.
    const bool shown = page.height() >= 620 && box.width() > 0;
    _animals->setVisible(shown);
    if (!shown) return;
    _animals->setAnimalColor(Qt::white);
    _animals->setStill(AnimationGate::instance().reducedMotion());
    // Eight cells centred on the page start four cell widths left of its centre: on a page 880
    // wide, 440 − 416 = 24. Their lower edge stays 20 px above the page's bottom.
    _animals->placeCells(QPointF(page.center().x() - 4 * box.width(), page.bottom() - 20 - box.height()),
                         box.width(), box.height());
}

void WelcomeView::showEvent(QShowEvent*) {
    // A widget can be shown many times; the flag lets only the first show with a desktop set the
    // handler.
    if (_hooked || !_desktop) return;
    _hooked = true;
    QPointer<WelcomeView> self(this);
    _desktop->onDrop = [self](const QStringList& paths) {
        // onDrop takes the list by value, so the coroutine keeps its own copy when this handler
        // returns. A drop after the view has gone does nothing.
        if (self) startDetached(self->onDrop(paths));
    };
}

// Paints the two halves that shine through the page and the scroll view, from below the title bar
// to the bottom edge.
void WelcomeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF page(0, DeskTitleBar::barHeight, width(), height() - DeskTitleBar::barHeight);
    p.fillRect(QRectF(page.left(), page.top(), page.width() / 2, page.height()), argb(0xFF93D0EC));
    p.fillRect(QRectF(page.center().x(), page.top(), page.width() / 2, page.height()), argb(0xFF68B4DE));
}

// Leaves out stored folders that do not exist on disk at this moment. The result is both what step
// 3 lists and the list to which the add, remove and drop actions apply their change.
QStringList WelcomeView::shownDirs() const {
    QStringList dirs;
    if (!_folders) return dirs;
    for (const QString& dir : _folders->musicDirs()) {
        if (QFileInfo(dir).isDir()) dirs.append(dir);
    }
    return dirs;
}

QString WelcomeView::primaryLabel() const {
    if (_step == 1) return dt(QStringLiteral("始める"), QStringLiteral("Get started"));
    if (_step == 5) return dt(QStringLiteral("ライブラリを開く"), QStringLiteral("Go to library"));
    return dt(QStringLiteral("次へ"), QStringLiteral("Next"));
}

// Builds the whole page anew from _step and the stored folders, so callers change the state first
// and call this last. Nothing may keep a pointer to a widget of the former page: _card is set
// again here for that reason.
void WelcomeView::rebuild() {
    // A change of step wakes three animals of the row, going round it step by step.
    if (_animals && _step != _animalsStep) {
        // Step 1 wakes cells 3, 4 and 5, step 2 wakes 6, 7 and 0, step 3 wakes 1, 2 and 3. A
        // rebuild within the same step, as after adding a folder, wakes none.
        for (int i = 0; i < 3; ++i) _animals->wake((_step * 3 + i) % 8);
    }
    _animalsStep = _step;
    // The cast relies on the constructor having stored a QScrollArea here.
    auto* scroll = static_cast<QScrollArea*>(_scroll);
    // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
    auto* holder = new WelcomePage();
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* card = new SurfaceCard(holder, 22, false);
    card->setObjectName(QStringLiteral("welcomeCard"));
    card->setFixedWidth(560);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(0);
    col->addWidget(new Segments(_step, card));
    col->addSpacing(16);
    col->addWidget(stepContent(card));
    col->addSpacing(22);
    auto* buttons = new QHBoxLayout();
    // The button callbacks hold this guarded pointer instead of a plain this, so a late call finds
    // null once the view is gone.
    QPointer<WelcomeView> self(this);
    if (_step > 1) {
        buttons->addWidget(new DeskButton(dt(QStringLiteral("戻る"), QStringLiteral("Back")),
                                          [self] { if (self) self->back(); }, DeskIcons::left(), false,
                                          false, std::nullopt, card));
    }
    buttons->addStretch(1);
    if (_step == 5) {
        buttons->addWidget(new DeskButton(dt(QStringLiteral("あとで"), QStringLiteral("Later")),
                                          [self] { if (self) self->later(); }, {}, false, false,
                                          std::nullopt, card));
        buttons->addSpacing(8);
    }
    // next() is a coroutine that may wait for the preferences, so it is started detached and the
    // click returns without its result.
    auto* primary = new DeskButton(primaryLabel(), [self] { if (self) startDetached(self->next()); },
                                   {}, true, false, std::nullopt, card);
    primary->setObjectName(QStringLiteral("welcomePrimary"));
    buttons->addWidget(primary);
    col->addLayout(buttons);
    _card = card;
    // The page paints the shadow around this card's geometry, so it needs the new card each time.
    holder->setCard(card);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(holder);  // deletes the previous content
    holder->setAutoFillBackground(false);  // setWidget turns it on
}

// Returns a box owned by the given parent with the content of the current step. The two helper
// lambdas capture by reference and serve only during this call; callbacks that live on in the
// widgets capture self by value.
QWidget* WelcomeView::stepContent(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const OrPalette& pal = OrPalette::of(this);
    // The target layout is a parameter because step 1 puts the texts beside the icon, in a column
    // of their own, while the other steps put them straight into the main column.
    auto title = [&](const QString& t, const QString& sub, QBoxLayout* into) {
        into->addWidget(text(t, ds(_step == 1 ? 24 : 20).withWeight(800), pal.text, box));
        into->addSpacing(2);
        into->addWidget(text(sub, ds(13), pal.textDim, box));
    };
    auto bullets = [&](const QStringList& items) {
        col->addSpacing(14);
        const QString mark = isEnglish() ? QStringLiteral("• ") : QStringLiteral("・");
        for (const QString& item : items) {
            col->addWidget(text(mark + item, ds(13), pal.text, box));
            col->addSpacing(4);
        }
    };
    QPointer<WelcomeView> self(this);
    switch (_step) {
        case 1: {
            auto* head = new QHBoxLayout();
            auto* icon = new QLabel(box);
            icon->setPixmap(QPixmap::fromImage(appIconImage(72)));
            // Fixed to the size of the picture, so the layout gives the spare width to the texts,
            // which have the stretch.
            icon->setFixedSize(72, 72);
            head->addWidget(icon);
            head->addSpacing(16);
            auto* t = new QVBoxLayout();
            title(dt(QStringLiteral("Orlun Player へようこそ"), QStringLiteral("Welcome to Orlun Player")),
                  dt(QStringLiteral("パソコンの曲を、同じ Wi-Fi の他の端末と同期して聴けます"),
                     QStringLiteral("Listen to your PC's music and keep it in step with your other devices on the same Wi-Fi.")),
                  t);
            head->addLayout(t, 1);
            col->addLayout(head);
            bullets({dt(QStringLiteral("MP3・AAC・FLAC・WAV・Ogg・Opus を変換せずに再生"),
                        QStringLiteral("Plays MP3, AAC, FLAC, WAV, Ogg and Opus as they are")),
                     dt(QStringLiteral("曲・プレイリスト・再生回数を他の端末と同期"),
                        QStringLiteral("Keeps songs, playlists and play counts in step with your other devices")),
                     DeskOs::internetNote()});
            break;
        }
        case 2: {
            title(dt(QStringLiteral("同じ Wi-Fi の端末と同期"), QStringLiteral("Sync with your devices over Wi-Fi")),
                  dt(QStringLiteral("他の端末とペアリングすると、選んだ曲・プレイリスト・再生回数を同期します"),
                     QStringLiteral("Pair your other devices to sync chosen songs, playlists and play counts.")),
                  col);
            col->addSpacing(16);
            auto* icons = new QHBoxLayout();
            icons->addStretch(1);
            icons->addWidget(new OrIcon(DeskIcons::pc(), 36, pal.accent, false, box));
            icons->addSpacing(14);
            icons->addWidget(new OrIcon(DeskIcons::sync(), 22, pal.accent, false, box));
            icons->addSpacing(14);
            icons->addWidget(new OrIcon(DeskIcons::phone(), 36, pal.accent, false, box));
            icons->addStretch(1);
            col->addLayout(icons);
            bullets({dt(QStringLiteral("同じ Wi-Fi にあるときに同期します。曲や同期のデータはインターネットを経由しません"),
                        QStringLiteral("Syncs over your Wi-Fi. Songs and sync data never go over the internet")),
                     dt(QStringLiteral("ウィンドウを閉じても、") + DeskOs::trayPlace() + QStringLiteral("で同期を受け付けます"),
                        QStringLiteral("Keeps listening in the ") + DeskOs::trayPlace() + QStringLiteral(" after you close the window")),
                     DeskOs::firewallAsk()});
            break;
        }
        case 3: {
            title(dt(QStringLiteral("音楽フォルダを選択"), QStringLiteral("Choose your music folders")),
                  dt(QStringLiteral("曲が入っているフォルダを選んでください。あとから設定で追加できます"),
                     QStringLiteral("Pick the folders that hold your music. You can add more later.")),
                  col);
            col->addSpacing(14);
            // The folders and the add row in one bordered list, a line below each folder.
            auto* list = new SurfaceCard(box, 12, true);
            list->setObjectName(QStringLiteral("welcomeFolderList"));
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(1, 1, 1, 1);
            rows->setSpacing(0);
            // Folders missing from disk get no row, since the list comes from shownDirs().
            for (const QString& dir : shownDirs()) {
                auto* r = new QWidget(list);
                r->setMinimumHeight(46);
                auto* h = new QHBoxLayout(r);
                h->setContentsMargins(14, 0, 14, 0);
                h->addWidget(new OrIcon(DeskIcons::folder(), 16, pal.text, false, r));
                h->addSpacing(12);
                h->addWidget(text(DeskOs::showPath(dir), ds(13), pal.text, r), 1);
                // The path is copied into the callback, as the loop's reference is gone by the
                // time of a click. It is the stored path and not the text from showPath, because
                // removeFolder compares whole strings.
                auto* remove = new TapRow([self, dir] { if (self) startDetached(self->removeFolder(dir)); }, r);
                remove->setToolTip(dt(QStringLiteral("削除"), QStringLiteral("Remove")));
                auto* rl = new QHBoxLayout(remove);
                rl->setContentsMargins(0, 0, 0, 0);
                rl->addWidget(new OrIcon(DeskIcons::x(), 15, pal.textDim, false, remove));
                h->addWidget(remove);
                rows->addWidget(r);
                auto* line = new QWidget(list);
                line->setFixedHeight(1);
                // A plain QWidget paints no background by itself; with this flag it fills itself
                // with the Window colour set below, which makes the line visible.
                line->setAutoFillBackground(true);
                QPalette linePalette = line->palette();
                linePalette.setColor(QPalette::Window, pal.border);
                line->setPalette(linePalette);
                rows->addWidget(line);
            }
            auto* add = new TapRow([self] { if (self) startDetached(self->addFolder()); }, list);
            add->setObjectName(QStringLiteral("addFolderRow"));
            add->setFixedHeight(46);
            auto* ah = new QHBoxLayout(add);
            ah->setContentsMargins(14, 0, 14, 0);
            ah->addWidget(new OrIcon(DeskIcons::plus(), 16, pal.accent, false, add));
            ah->addSpacing(12);
            ah->addWidget(text(dt(QStringLiteral("フォルダを追加"), QStringLiteral("Add a folder")), ds(13), pal.accent, add), 1);
            rows->addWidget(add);
            col->addWidget(list);
            col->addSpacing(8);
            col->addWidget(text(dt(QStringLiteral("フォルダをこのウィンドウにドロップしても追加できます"),
                                   QStringLiteral("You can also drop folders onto this window")),
                                ds(12), pal.textDim, box));
            break;
        }
        case 4: {
            title(DeskOs::askStartAtLogin(),
                  dt(QStringLiteral("オンにすると、ウィンドウを開かずに") + DeskOs::trayPlace() +
                         QStringLiteral("で起動し、他の端末といつでも同期できます"),
                     QStringLiteral("It starts in the ") + DeskOs::trayPlace() +
                         QStringLiteral(" without a window, so your other devices can sync any time.")),
                  col);
            col->addSpacing(14);
            auto* r = new SurfaceCard(box, 12, true);
            r->setObjectName(QStringLiteral("welcomeLoginBox"));
            auto* h = new QHBoxLayout(r);
            h->setContentsMargins(14, 4, 14, 4);
            h->addWidget(text(DeskOs::startAtLogin(), ds(13), pal.text, r), 1);
            // The switch changes only _startAtLogin; nothing is stored until next() leaves this
            // step. As the switch is also created from that field, the choice is still there after
            // going back and returning.
            h->addWidget(new DeskSwitch(_startAtLogin, [self](bool on) { if (self) self->_startAtLogin = on; }, r));
            col->addWidget(r);
            break;
        }
        // Step 5 lands here, as would any number without a case of its own.
        default: {
            title(dt(QStringLiteral("ペアリングしますか？"), QStringLiteral("Pair a device?")),
                  dt(QStringLiteral("スマホの Orlun Player で「パソコンとペアリング」を開き、QR コードを読み取ります"),
                     QStringLiteral("Open \"Pair with a computer\" in Orlun Player on your phone and scan the code.")),
                  col);
            col->addSpacing(14);
            auto* h = new QHBoxLayout();
            auto* qr = new QrBox(140, box);
            qr->setObjectName(QStringLiteral("qrBox"));
            h->addWidget(qr, 0, Qt::AlignTop);
            h->addSpacing(18);
            h->addWidget(text(dt(QStringLiteral("10 分間・1 回だけ使えます"), QStringLiteral("Works once, for 10 minutes")),
                              ds(12.5).withHeight(1.6), pal.textDim, box), 1, Qt::AlignTop);
            col->addLayout(h);
            break;
        }
    }
    return box;
}

// Leaving step 4 does two things in order: it stores the login choice, then asks for a pairing
// invite for step 5. The other steps have nothing to save here, because folder changes are stored
// as they are made.
QCoro::Task<> WelcomeView::next() {
    QPointer<WelcomeView> self(this);
    if (_step == 4) {
        if (_prefs) {
            auto storing = _prefs->setStartAtLogin(_startAtLogin);
            co_await std::move(storing);
        }
        // The view may have been closed while the preference was being stored, and the lines below
        // use its members.
        if (!self) co_return;
        // Sync may not have started yet (or failed to): the invite is then refused and the
        // pairing step shows the waiting text; "Later" still ends the flow.
        try {
            // Asked for on each move from step 4 to step 5, so going back and forward again makes
            // a new request and sets _inviteWaiting afresh.
            _newInvite();
            _inviteWaiting = false;
        } catch (...) {
            _inviteWaiting = true;
        }
    }
    // The last step leads nowhere further: the flow ends through the callback, and _step stays at
    // 5.
    if (_step == 5) {
        if (_onDone) _onDone();
        co_return;
    }
    _step += 1;
    rebuild();
}

// Step 1 has no step before it, so the call does nothing there, even though rebuild shows no Back
// button on that step. Only the step number changes; choices and folders stay as they are.
void WelcomeView::back() {
    if (_step <= 1) return;
    _step -= 1;
    rebuild();
}

// Ends the flow in the same way as the primary button of step 5; the callback is not told which of
// the two was used.
void WelcomeView::later() {
    if (_onDone) _onDone();
}

QCoro::Task<> WelcomeView::addFolder() {
    if (!_desktop) co_return;
    QPointer<WelcomeView> self(this);
    auto picking = _desktop->pickFolder(dt(QStringLiteral("音楽フォルダを選択"), QStringLiteral("Choose a music folder")));
    const std::optional<QString> chosen = co_await std::move(picking);
    // An unset result means that no folder was chosen. It leaves the list and the page untouched.
    if (!chosen || !self) co_return;
    auto asking = confirmBroad(*chosen);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !self->_folders) co_return;
    // Read only after both waits, so that a change made to the folders while the dialogs were open
    // is kept.
    QStringList dirs = self->shownDirs();
    dirs.append(*chosen);
    auto storing = self->_folders->setDirs(dirs);
    co_await std::move(storing);
    if (self) self->rebuild();
}

// Takes the path by value: rebuild() deletes the row whose callback holds the original string, and
// the coroutine needs it across the wait. Only exact matches are removed, so a parent or subfolder
// in the list stays.
QCoro::Task<> WelcomeView::removeFolder(QString path) {
    if (!_folders) co_return;
    QPointer<WelcomeView> self(this);
    QStringList dirs = shownDirs();
    dirs.removeAll(path);
    auto storing = _folders->setDirs(dirs);
    co_await std::move(storing);
    if (self) self->rebuild();
}

QCoro::Task<> WelcomeView::onDrop(QStringList paths) {
    // The drop handler stays set through the whole flow, but folders are taken only on the step
    // that shows them.
    if (_step != 3) co_return;
    QPointer<WelcomeView> self(this);
    QStringList folders;
    for (const QString& p : paths) {
        // Dropped files are passed over. Backslashes become slashes, so "C:\Music" is stored as
        // "C:/Music".
        if (QFileInfo(p).isDir()) folders.append(QString(p).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    QStringList confirmed;
    for (const QString& f : folders) {
        // Checked before each question, since confirmBroad is a member and the view may have
        // closed during the one before. The questions come one after another, and a refusal leaves
        // out that folder alone.
        if (!self) break;
        auto asking = confirmBroad(f);
        if (co_await std::move(asking)) confirmed.append(f);
    }
    // With nothing confirmed, the stored list is not written and the page is not rebuilt.
    if (confirmed.isEmpty() || !self || !_folders) co_return;
    QStringList dirs = shownDirs();
    dirs.append(confirmed);
    // All confirmed folders are stored in one call, followed by a single rebuild, however many
    // were dropped.
    auto storing = _folders->setDirs(dirs);
    co_await std::move(storing);
    if (self) self->rebuild();
}

}  // namespace orlun
