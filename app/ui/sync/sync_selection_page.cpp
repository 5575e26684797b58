/*
 * Builds the widgets of the selection page and fills them from three sources: the page's unsaved
 * edits in _model, the store's data, and the values computed from both. Control runs in a loop: a
 * tap changes _model, scheduleRebuild queues one turn of the event loop, and build recomputes
 * _values and refills the three cards. Cards are emptied and made again, while the two row lists
 * and the filter field survive, moving between parents when the frame is replaced. Each build also
 * records what the rows stand for in _shownPlaylists and _shownIds, so that a tapped row number
 * can be turned back into ids. The rebuild is deferred because it deletes the very buttons and
 * pills whose handlers ask for it.
 */
#include "ui/sync/sync_selection_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "sync/base/sync_base.h"
#include "sync/store/sync_store.h"
#include "ui/library/cover_art.h"
#include "ui/sync/sync_helpers.h"
#include "ui/sync/sync_selection_pill.h"
#include "ui/sync/sync_share_bar.h"
#include "ui/sync/sync_selection_row.h"
#include "ui/sync/sync_selection_row_list.h"
#include "ui/sync/sync_selection_texts.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "ui/library/wrap_row.h"

namespace orlun {

namespace {

using Chip = SyncSelectionModel::Chip;
using GroupBy = SyncSelectionModel::GroupBy;

// Plain text is forced because some of these texts contain names from outside, such as the device
// name in the notes, and QLabel would otherwise render anything that looks like markup as rich
// text.
QLabel* label(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent, bool wrap = false) {
    QLabel* l = styledLabel(text, style, color, parent, wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// The widgets that outlive a build are created here once, hidden and owned by the page, before the
// first build places them. That build runs at once rather than queued, so paired() and values()
// can be read as soon as the constructor returns.
SyncSelectionPage::SyncSelectionPage(SyncBase& sync, MediaLibrary* library, QString deviceId, QWidget* parent)
    : QWidget(parent), _store(sync, library, std::move(deviceId)), _sync(&sync), _library(library) {
    setObjectName(QStringLiteral("syncSelectionPage"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    _covers = new CoverArt(this);
    _filterField = new QLineEdit(this);
    _filterField->setObjectName(QStringLiteral("syncFilter"));
    _filterField->hide();
    // textEdited fires for typing but not for setText, so the refresh of the field in buildSongs
    // does not come back here and queue another rebuild.
    connect(_filterField, &QLineEdit::textEdited, this, [this](const QString& text) { setFilter(text); });
    // The playlist list gets no cover art and no arrow handler; the song list below gets both,
    // since its rows can be folders that open and close.
    _playlistRows = new SyncSelectionRowList(nullptr, [this](int row) { playlistTapped(row); }, {}, this);
    _playlistRows->setObjectName(QStringLiteral("playlistRows"));
    _playlistRows->hide();
    _songRows = new SyncSelectionRowList(
        _covers, [this](int row) { songRowTapped(row); }, [this](int row) { arrowTapped(row); }, this);
    _songRows->setObjectName(QStringLiteral("songRows"));
    _songRows->hide();
    // The store's data is taken again only when its change counter or the library moved.
    connect(&sync, &Observable::changed, this, [this] {
        // Marked only for the sync service: a library change queues a rebuild too, but has no
        // bearing on the device record, so it keeps the peer already read.
        _peerStale = true;
        scheduleRebuild();
    });
    if (library) connect(library, &Observable::changed, this, [this] { scheduleRebuild(); });
    rebuildNow();
}

SyncSelectionPage::~SyncSelectionPage() = default;

DeskViewFactory SyncSelectionPage::viewFactory(SyncBase* sync, MediaLibrary* library) {
    // The returned factory can be called long after this function, so it holds guarded pointers. A
    // sync service that is gone by then gives an empty widget, and a library that is gone is
    // passed on as null, which the page accepts.
    QPointer<SyncBase> base(sync);
    QPointer<MediaLibrary> media(library);
    return [base, media](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        if (!base) return new QWidget(parent);
        auto* page = new SyncSelectionPage(*base, media.data(), args.place.id.value_or(QString()), parent);
        // The constructor has already built once at the widget's default width. If the real width
        // calls for another arrangement, the resize event that follows queues a second build.
        page->resize(int(args.mainWidth), page->height());
        return page;
    };
}

// Any number of edits and notifications within one turn share a single build. The timer has the
// page as its context, so it is dropped if the page is destroyed first.
void SyncSelectionPage::scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow in the meantime clears the flag, and the timer then has nothing left
        // to do.
        if (_rebuildQueued) rebuildNow();
    });
}

// Must not be called from a handler of a control inside the cards, because the build deletes those
// controls immediately; such handlers go through scheduleRebuild. The flag is cleared before
// building so that a change reported during the build can queue a new one.
void SyncSelectionPage::rebuildNow() {
    _rebuildQueued = false;
    build();
}

void SyncSelectionPage::resizeEvent(QResizeEvent*) {
    // A rebuild is needed only if the arrangement changes: from one column to two or back, or to
    // another summary width while in two columns. Other resizes are left to the layouts. The last
    // comparison may dereference both results because the test before it has established that both
    // widths are wide.
    const bool wide = syncSummaryWidth(width()).has_value();
    if (_builtWidth < 0 || wide != syncSummaryWidth(_builtWidth).has_value() ||
        (wide && *syncSummaryWidth(width()) != *syncSummaryWidth(_builtWidth))) {
        scheduleRebuild();
    }
}

// The order matters: the peer decides which frame is needed, the frame creates the cards, and the
// values must be computed before any card is filled. An unpaired device stops after the frame,
// where the card pointers are null.
void SyncSelectionPage::build() {
    _builtWidth = width();
    // The device record is read again only after the sync service moved on (each read
    // decodes its certificate); the page's own edits leave it as it was.
    if (_peerStale) {
        _peerStale = false;
        const auto peer = _store.peer();
        _paired = peer.has_value();
        // Remembered between builds with the name; it selects the wording of the title, the notes
        // and the send or sync button.
        _give = _paired && peer->role == QLatin1String("base");
        _name = _paired ? peerName(_store.peers(), *peer, peerInfoOf(*_sync)) : QString();
    }
    if (!_content || _framePaired != _paired) makeFrame();
    if (!_paired) return;
    // The stored choice is read into the model only while it is not loaded. Loading it on each
    // build would throw away the unsaved edits.
    if (!_model.loaded) _model.load(_store.stored());
    const SyncSelectionData& data = _store.data();
    // The page shares ownership of the data because rows point straight at tracks inside it. The
    // song indices in _values are applied to _shown later, so the two must describe the same data;
    // take them together.
    _shown = _store.kept();
    _values = computeSelectionValues(_model, data, &_groups);
    _title->setText(syncSelectionTitle(_give, _name));

    // The cards stay; their contents are made again, apart from the rows and the filter.
    buildSummary();
    buildPlaylists();
    buildSongs();
    // A widget accepts a new layout only once its old one is gone. Deleting the layout also
    // deletes its nested rows and columns but not the cards, which belong to _body. On a fresh
    // frame there is no layout yet, and deleting null does nothing.
    delete _body->layout();
    auto* bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(20, 0, 20, 20);
    bodyColumn->setSpacing(0);
    if (const auto summaryWidth = syncSummaryWidth(width())) {
        auto* row = new QHBoxLayout();
        row->setSpacing(18);
        auto* left = new QVBoxLayout();
        left->setSpacing(14);
        left->addWidget(_playlistsCard);
        left->addWidget(_songsCard);
        left->addStretch(1);
        row->addLayout(left, 1);
        _summaryCard->setFixedWidth(int(*summaryWidth));
        row->addWidget(_summaryCard, 0, Qt::AlignTop);
        bodyColumn->addLayout(row);
    } else {
        // Undoes the fixed width of an earlier two-column build; without this the summary card
        // would stay narrow after the window shrinks to one column.
        _summaryCard->setMinimumWidth(0);
        _summaryCard->setMaximumWidth(QWIDGETSIZE_MAX);
        bodyColumn->addWidget(_summaryCard);
        bodyColumn->addSpacing(14);
        bodyColumn->addWidget(_playlistsCard);
        bodyColumn->addSpacing(14);
        bodyColumn->addWidget(_songsCard);
    }
    bodyColumn->addStretch(1);
}

void SyncSelectionPage::makeFrame() {
    // The kept widgets leave the old frame before it goes. Made only from the constructor
    // and the coalesced rebuild, never inside a handler of the frame's own widgets.
    for (QWidget* kept : {static_cast<QWidget*>(_filterField), static_cast<QWidget*>(_playlistRows),
                          static_cast<QWidget*>(_songRows)}) {
        // An explicit hide leaves a mark that survives the change of parent, and showMade reads it
        // to leave these widgets hidden until a card's build shows them.
        kept->hide();
        kept->setParent(this);
    }
    // Takes the header, the scroll area and the three cards with it, which is why each pointer
    // into the frame is reset below. On the first call it is null.
    delete _content;
    _scroll = nullptr;
    _body = _summaryCard = _playlistsCard = _songsCard = nullptr;
    _title = nullptr;
    _framePaired = _paired;
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("syncSelectionContent"));
    _outer->addWidget(_content);
    const OrPalette& palette = OrPalette::of(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a pairing only the note is made. The kept widgets stay hidden on the page itself,
    // ready for a frame with cards should the device be paired later.
    if (!_paired) {
        QLabel* note = label(dt(QStringLiteral("この端末はペアリングされていません"),
                                QStringLiteral("This device is not paired")),
                             ds(13), palette.textDim, _content);
        note->setObjectName(QStringLiteral("notPaired"));
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note, 1);
        // A child made under a parent that is already visible starts out hidden, so the new frame
        // has to be shown by hand.
        _content->show();
        return;
    }

    // Header: back, title.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 14, 20, 10);
    header->setSpacing(8);
    auto* back = new DeskButton(QString(), [this] { cancel(); }, DeskIcons::left(), false, false, std::nullopt, _content);
    back->setObjectName(QStringLiteral("backButton"));
    header->addWidget(back);
    // The text is left empty here and set by each build, since the device can be renamed without
    // the frame being made again.
    _title = new ElidedLabel(QString(), ds(20).withWeight(800), [](const OrPalette& p) { return p.text; }, _content);
    _title->setObjectName(QStringLiteral("syncSelectionTitle"));
    header->addWidget(_title, 1);
    column->addLayout(header);

    _scroll = new QScrollArea(_content);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget();
    _body->setObjectName(QStringLiteral("syncSelectionBody"));
    _body->setAutoFillBackground(false);
    _summaryCard = syncCard(_body, nullptr);
    _summaryCard->setObjectName(QStringLiteral("summaryCard"));
    _playlistsCard = syncCard(_body, nullptr);
    _playlistsCard->setObjectName(QStringLiteral("playlistsCard"));
    _songsCard = syncCard(_body, nullptr);
    _songsCard->setObjectName(QStringLiteral("songsCard"));
    // From here on the cards own the kept widgets, so the frame must not be deleted before
    // makeFrame has moved them back to the page.
    _playlistRows->setParent(_playlistsCard);
    _songRows->setParent(_songsCard);
    _filterField->setParent(_songsCard);
    _scroll->setWidget(_body);
    column->addWidget(_scroll, 1);
    _content->show();
}

// The card must already have a layout, because its margins are carried over to the new one.
// Children in `kept` remain in the card but are in no layout afterwards, so the caller has to add
// each one again or hide it; otherwise it would lie over the new contents.
QVBoxLayout* SyncSelectionPage::resetCard(QWidget* card, std::initializer_list<QWidget*> kept) {
    const QMargins margins = card->layout()->contentsMargins();
    delete card->layout();
    // Only direct children are listed: deleting one also deletes its descendants, and a recursive
    // list would then hold pointers to widgets already gone.
    for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(kept.begin(), kept.end(), child) == kept.end()) delete child;
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return column;
}

void SyncSelectionPage::showMade(QWidget* card) {
    // What a card's build made is shown now; a kept widget hidden on purpose stays hidden.
    for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A label just made is hidden without the explicit mark and is shown here. The filter
        // field, hidden by hide() in playlists-only mode, carries the mark and is skipped.
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
    }
}

void SyncSelectionPage::buildSummary() {
    const OrPalette& palette = OrPalette::of(this);
    const bool computer = _give;
    QWidget* card = _summaryCard;
    QVBoxLayout* column = resetCard(card, {});
    const int chosenCount = int(_values.chosen.size());
    column->addWidget(label(dt(QStringLiteral("選択中"), QStringLiteral("Chosen")), ds(12), palette.textDim, card));
    column->addWidget(label(syncChosenCount(chosenCount), ds(26).withWeight(800), palette.text, card));
    column->addWidget(label(syncChosenBytes(_values.chosenSize, _values.chosenPlaylists), ds(13), palette.textDim, card));
    column->addSpacing(10);
    // An empty library gives a share of 0 instead of a division by zero. Both sizes are turned
    // into double first to keep the fraction: 2 GB chosen out of 8 GB gives 0.25.
    const double share = _values.librarySize > 0 ? double(_values.chosenSize) / double(_values.librarySize) : 0;
    column->addWidget(new SyncShareBar(share, card));
    column->addSpacing(4);
    column->addWidget(label(syncLibraryShare(_values.libraryCount, _values.librarySize), ds(11.5), palette.textDim,
                            card, true));
    SyncStore& store = _sync->stack().store();
    // The line appears only if a storage report for the device exists. Free space equal to the
    // chosen size still counts as enough; one byte less turns on the warning colour and the "warn"
    // property.
    if (const auto storage = store.devices().deviceStorage(_store.deviceId())) {
        const bool short_ = storage->freeBytes < _values.chosenSize;
        QLabel* free = label(syncFreeSpace(storage->freeBytes, storage->time), ds(11.5),
                             short_ ? palette.warn : palette.textDim, card, true);
        free->setObjectName(QStringLiteral("freeSpace"));
        free->setProperty("warn", short_);
        column->addWidget(free);
    }
    column->addSpacing(12);
    // The mirror setting is looked up only for a computer; for a phone the notes are asked for
    // with false.
    const bool mirrors = computer && store.devices().mirrorsOf(_store.deviceId());
    for (const QString& note : syncSelectionNotes(computer, _name, mirrors)) {
        column->addWidget(label(syncNoteBullet() + note, ds(12), palette.text, card, true));
        column->addSpacing(6);
    }
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancelButton = new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                        [this] { cancel(); }, {}, false, false, std::nullopt, card);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancelButton);
    QPointer<SyncSelectionPage> self(this);
    auto* saveButton = new DeskButton(dt(QStringLiteral("保存"), QStringLiteral("Save")),
                                      [self] { if (self) startDetached(self->save()); }, {}, true, false,
                                      std::nullopt, card);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    showMade(card);
}

void SyncSelectionPage::buildPlaylists() {
    const OrPalette& palette = OrPalette::of(this);
    QWidget* card = _playlistsCard;
    QVBoxLayout* column = resetCard(card, {_playlistRows});
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(label(dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists")), ds(14).withWeight(800),
                          palette.text, card));
    head->addWidget(label(dt(QStringLiteral("選んだプレイリストと、その曲を同期します"),
                             QStringLiteral("Chosen playlists and their songs are synced")),
                          ds(11.5), palette.textDim, card),
                    1, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(6);
    const SyncSelectionData& data = *_shown;
    // Kept in step with the rows, one entry per row in the same order. It is cleared before the
    // early return so that no row number can reach a playlist of an earlier build.
    _shownPlaylists.clear();
    if (data.playlists.empty()) {
        _playlistRows->setRows({});
        _playlistRows->hide();
        column->addSpacing(8);
        column->addWidget(label(dt(QStringLiteral("プレイリストがありません"),
                                   QStringLiteral("No playlists in the sync data yet")),
                                ds(12), palette.textDim, card));
        column->addSpacing(8);
        showMade(card);
        return;
    }
    std::vector<SyncSelectionRowLook> looks;
    looks.reserve(data.playlists.size());
    _shownPlaylists.reserve(data.playlists.size());
    for (const auto& playlist : data.playlists) {
        const bool chosen = _model.plChosen(playlist.id);
        const int n = int(playlist.trackIds.size());
        // Counts the playlist's songs that are in data.here but not chosen. With 10 tracks, 8 of
        // them here and 6 of those chosen, n is 10 and m is 2; the two that are not here do not
        // count. The subtitle warns only if the playlist itself is chosen.
        int m = 0;
        for (const QString& id : playlist.trackIds) {
            if (data.here.contains(id) && !_values.chosen.contains(id)) ++m;
        }
        SyncSelectionRowLook look;
        look.kind = SyncSelectionRowLook::Kind::playlist;
        look.tick = chosen ? SyncTick::on : SyncTick::off;
        look.title = playlist.name;
        look.subtitle = syncPlaylistCount(n, m, chosen);
        look.subtitleWarn = chosen && m > 0;
        look.trailing = deskBytes(playlist.bytes);
        looks.push_back(std::move(look));
        // The chosen state is stored as the row shows it, so a tap reverses what the user saw.
        _shownPlaylists.emplace_back(playlist.id, chosen);
    }
    _playlistRows->setRows(std::move(looks));
    column->addWidget(_playlistRows);
    // Kept rows need their own show(), since showMade passes over anything hidden explicitly.
    _playlistRows->show();
    showMade(card);
}

void SyncSelectionPage::buildSongs() {
    const OrPalette& palette = OrPalette::of(this);
    QWidget* card = _songsCard;
    QVBoxLayout* column = resetCard(card, {_filterField, _songRows});
    QPointer<SyncSelectionPage> self(this);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(label(dt(QStringLiteral("曲"), QStringLiteral("Songs")), ds(14).withWeight(800), palette.text, card),
                    0, Qt::AlignTop);
    const auto modeChip = [&](Chip chip, const QString& ja, const QString& en) -> QWidget* {
        auto* pill = new SyncSelectionPill(dt(ja, en), _model.chip() == chip, SyncSelectionPill::Kind::mode,
                              [self, chip] { if (self) self->setChip(chip); }, card);
        pill->setObjectName(QStringLiteral("modeChip"));
        return pill;
    };
    head->addWidget(new WrapRow({modeChip(Chip::wholeLibrary, QStringLiteral("ライブラリのすべて"), QStringLiteral("Whole library")),
                                 modeChip(Chip::onlyChosen, QStringLiteral("選んだ曲のみ"), QStringLiteral("Only chosen")),
                                 modeChip(Chip::playlistsOnly, QStringLiteral("プレイリストの曲のみ"),
                                          QStringLiteral("Playlists only"))},
                                6, card),
                    1);
    column->addLayout(head);
    column->addSpacing(10);
    // The kept filter and rows were left in the card without a layout by resetCard, so they are
    // hidden before returning. The filter text stays in the model and applies again when another
    // mode is picked.
    if (_model.playlistsOnly) {
        QLabel* only = label(dt(QStringLiteral("上で選んだプレイリストの曲だけを同期します"),
                                QStringLiteral("Only songs in the chosen playlists are synced.")),
                             ds(12), palette.textDim, card, true);
        only->setObjectName(QStringLiteral("playlistsOnlyNote"));
        column->addWidget(only);
        _filterField->hide();
        _songRows->hide();
        showMade(card);
        return;
    }

    auto* tools = new QHBoxLayout();
    tools->setSpacing(0);
    const auto groupChip = [&](GroupBy by, const QString& ja, const QString& en) {
        auto* pill = new SyncSelectionPill(dt(ja, en), _model.groupBy == by, SyncSelectionPill::Kind::group,
                              [self, by] { if (self) self->setGroupBy(by); }, card);
        pill->setObjectName(QStringLiteral("groupChip"));
        if (by != GroupBy::album) tools->addSpacing(4);
        tools->addWidget(pill);
    };
    groupChip(GroupBy::album, QStringLiteral("アルバム"), QStringLiteral("Albums"));
    groupChip(GroupBy::artist, QStringLiteral("アーティスト"), QStringLiteral("Artists"));
    groupChip(GroupBy::folder, QStringLiteral("フォルダ"), QStringLiteral("Folders"));
    tools->addStretch(1);
    // With no visible songs both whole-list buttons get an empty handler. Otherwise the handlers
    // read visibleIds when clicked rather than holding a copy from this build.
    const bool any = !_values.visibleIds.isEmpty();
    const QString allText = _give ? dt(QStringLiteral("すべて送信する"), QStringLiteral("Send all"))
                                          : dt(QStringLiteral("すべて同期する"), QStringLiteral("Sync all"));
    auto* all = new DeskButton(allText, any ? std::function<void()>([self] {
                                   if (self) self->tickIds(self->_values.visibleIds);
                               })
                                            : std::function<void()>(),
                               {}, false, true, std::nullopt, card);
    all->setObjectName(QStringLiteral("allButton"));
    tools->addWidget(all);
    tools->addSpacing(6);
    auto* clear = new DeskButton(dt(QStringLiteral("すべて解除"), QStringLiteral("Clear all")),
                                 any ? std::function<void()>([self] {
                                     if (self) startDetached(self->untickIds(self->_values.visibleIds));
                                 })
                                     : std::function<void()>(),
                                 {}, false, true, std::nullopt, card);
    clear->setObjectName(QStringLiteral("clearButton"));
    tools->addWidget(clear);
    tools->addSpacing(10);
    _filterField->setFixedSize(180, 28);
    _filterField->setPlaceholderText(dt(QStringLiteral("絞り込み"), QStringLiteral("Filter")));
    _filterField->setFont(ds(12).font());
    _filterField->setTextMargins(8 - 2, 6 - 4, 8 - 2, 6 - 4);
    _filterField->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; "
                                               "background: transparent; color: %2; }")
                                    .arg(palette.border.name(QColor::HexArgb), palette.text.name(QColor::HexArgb)));
    // Setting the text on each build would move the cursor to the end while the user types in the
    // middle. After typing, field and model already agree, so this writes only when the filter
    // came from elsewhere.
    if (_filterField->text() != _model.filter) _filterField->setText(_model.filter);
    tools->addWidget(_filterField);
    _filterField->show();
    column->addLayout(tools);
    column->addSpacing(6);
    addSongRows(column, card);
    showMade(card);
}

// Makes the rows for either folders or album and artist groups, and fills _shownIds in the same
// order, so that entry i holds the song ids behind row i. In both cases just the first
// kSyncSelectionRows entries become rows.
void SyncSelectionPage::addSongRows(QVBoxLayout* column, QWidget* parent) {
    const OrPalette& palette = OrPalette::of(this);
    const SyncSelectionData& data = *_shown;
    std::vector<SyncSelectionRowLook> looks;
    _shownIds.clear();
    int count = 0;
    if (_model.groupBy == GroupBy::folder) {
        count = int(_values.folderRows.size());
        const int shown = std::min(count, kSyncSelectionRows);
        looks.reserve(size_t(shown));
        _shownIds.reserve(size_t(shown));
        for (int i = 0; i < shown; ++i) {
            const FolderRowRef& ref = _values.folderRows[i];
            QStringList ids = ref.node->allIds();
            SyncSelectionRowLook look;
            look.kind = SyncSelectionRowLook::Kind::folder;
            const int chosen = _values.chosenCount(ids);
            // None chosen gives off, all chosen gives on, anything between gives mixed: 3 of 12 is
            // mixed. Zero is tested first, so a folder without songs shows off rather than on.
            look.tick = chosen == 0 ? SyncTick::off : chosen == ids.size() ? SyncTick::on : SyncTick::mixed;
            look.title = ref.node->name;
            look.trailing = syncGroupCount(chosen, int(ids.size()));
            if (const auto cover = syncFolderCover(*ref.node, _values.covers)) {
                // A raw pointer into the data held by _shown; it is valid only as long as that
                // data is.
                look.cover = &data.songs[size_t(*cover)].track;
            }
            look.depth = ref.depth;
            // Set only for folders with children, so a leaf folder has no open state. The key has
            // to be made with pathKey, as toggleFolder does, or a collapsed folder would not be
            // found in the set.
            if (!ref.node->children.empty()) look.open = !_model.collapsed.contains(pathKey(ref.node->path));
            looks.push_back(std::move(look));
            _shownIds.push_back(std::move(ids));
        }
    } else {
        count = int(_values.visible.size());
        const int shown = std::min(count, kSyncSelectionRows);
        looks.reserve(size_t(shown));
        _shownIds.reserve(size_t(shown));
        for (int i = 0; i < shown; ++i) {
            const SyncSelectionGroup& group = _values.visible[size_t(i)];
            QStringList ids;
            ids.reserve(qsizetype(group.songs.size()));
            for (int song : group.songs) ids.append(data.songs[size_t(song)].id);
            // A group must hold at least one song: its first song supplies the cover and the
            // titles for the whole group.
            const Track& first = data.songs[size_t(group.songs.front())].track;
            SyncSelectionRowLook look;
            look.kind = SyncSelectionRowLook::Kind::group;
            const int chosen = _values.chosenCount(ids);
            look.tick = chosen == 0 ? SyncTick::off : chosen == ids.size() ? SyncTick::on : SyncTick::mixed;
            look.cover = &first;
            if (_model.groupBy == GroupBy::album) {
                look.title = first.album;
                look.subtitle = first.artist;
            } else {
                look.title = first.artist;
            }
            look.trailing = syncGroupCount(chosen, int(ids.size()));
            looks.push_back(std::move(look));
            _shownIds.push_back(std::move(ids));
        }
    }
    // _shown goes along with the looks because their cover pointers lead into it, which lets the
    // list hold the data for as long as it holds the looks.
    _songRows->setRows(std::move(looks), _shown);
    column->addWidget(_songRows);
    _songRows->show();
    // Tells how many entries were left out: with a count three above the limit, the line is made
    // for 3 more.
    if (count > kSyncSelectionRows) {
        QLabel* more = label(syncMoreRows(count - kSyncSelectionRows), ds(12), palette.textDim, parent);
        more->setObjectName(QStringLiteral("moreRows"));
        more->setContentsMargins(8, 8, 8, 8);
        column->addWidget(more);
    }
}

}  // namespace orlun
