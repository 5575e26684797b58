/*
 * Builds a screen from the answers of its subclass: rebuild() asks lookUp() for the collection,
 * then stacks head, extras and song table in a new content widget, or shows only a note when
 * nothing was found. Library changes and a content width that crosses 800 both lead back to
 * rebuild(), which replaces the whole content. The song table controller belongs to the screen and
 * not to the content, so each new table gets the same one.
 */
#include "ui/library/collection_screen.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "library/media_library.h"
#include "widgets/app_scope.h"
#include "widgets/back_link.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/center_note.h"
#include "ui/library/cover_box.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"

namespace orlun {

CollectionScreen::CollectionScreen(const Look& look, double width, double windowWidth, QWidget* parent)
    : QWidget(parent), _look(look), _width(width), _windowWidth(windowWidth) {
    setObjectName(look.objectName);
    // The scope is searched from this widget upwards, so `parent` must already be in place here;
    // without an AppScope the library stays null.
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    _controller = new SongTableController(nullptr, std::nullopt, look.firstSort, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

MediaLibrary* CollectionScreen::library() const noexcept { return _library; }

// rebuild() calls pure virtual methods, so this can't run from the base constructor; a subclass
// calls it once its own members are ready.
void CollectionScreen::follow() {
    if (_library) connect(_library, &Observable::changed, this, &CollectionScreen::rebuild);
    rebuild();
}

void CollectionScreen::dressCover(CoverBox*) {}

void CollectionScreen::addBeforeTable(QVBoxLayout*) {}

void CollectionScreen::back() { DeskNavScope::backOr(this, _look.list); }

void CollectionScreen::play(bool shuffled) {
    // songs(), name() and playLabel() describe a found collection, so nothing is asked of them
    // without one.
    if (!_found) return;
    DeskPlayOptions options;
    options.label = playLabel();
    options.name = name();
    options.shuffled = shuffled;
    DeskNavScope::play(this, songs(), 0, options);
}

void CollectionScreen::resizeEvent(QResizeEvent* event) {
    // Both old widths are read before they are overwritten. With a window of 1200 and a content of
    // 900, `beside` is 300; a resize to 700 then gives a window width of 1000, and as 700 is below
    // 800 the content is rebuilt with the small cover.
    QWidget::resizeEvent(event);
    // The window is wider than the content by what the side menu and right panel take.
    const double beside = _windowWidth - _width;
    const bool bigBefore = _width >= 800;
    _width = event->size().width();
    _windowWidth = _width + beside;
    if (_table != nullptr) _table->setWindowWidth(_windowWidth);
    if ((_width >= 800) != bigBefore) rebuild();
}

void CollectionScreen::rebuild() {
    _found = lookUp();
    QVBoxLayout* column = freshContent();
    if (!_found) {
        _notFound = new CenterNote(notFoundText());
        column->addWidget(_notFound);
        return;
    }
    addHead(column);
    addBeforeTable(column);
    addTable(column);
}

QVBoxLayout* CollectionScreen::freshContent() {
    // The old content is hidden at once, so it takes no more room in the layout, but deleted only
    // from the event loop: a rebuild may be running inside a call from one of its own widgets.
    if (_content != nullptr) {
        _content->hide();
        _content->deleteLater();
    }
    // These point into the old content. Clearing them keeps the accessors and resizeEvent from
    // reaching widgets about to be deleted, and leaves the parts that the next build doesn't make
    // at null.
    _table = nullptr;
    _cover = nullptr;
    _info = nullptr;
    _notFound = nullptr;
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void CollectionScreen::addHead(QVBoxLayout* column) {
    const QList<Track>& tracks = songs();
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 20, 24, _look.headBottom);
    head->setSpacing(22);
    // The first song's cover stands for the collection; with no songs the box gets no track. The
    // side is chosen here once, which is why crossing 800 needs a rebuild.
    _cover = new CoverBox(tracks.isEmpty() ? std::nullopt : std::optional<Track>(tracks.first()),
                          _width >= 800 ? _look.coverSide : _look.smallCoverSide, _look.cover);
    dressCover(_cover);
    head->addWidget(_cover, 0, Qt::AlignBottom);

    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    QPointer<CollectionScreen> self(this);
    text->addWidget(new BackLink(backText(), [self] {
                        if (self) self->back();
                    }),
                    0, Qt::AlignLeft);
    text->addWidget(makeTitle());
    _info = new ElidedLabel(facts(), ds(14), [](const OrPalette& p) { return p.textDim; });
    text->addWidget(_info);
    text->addSpacing(12);
    auto* playButton = new DeskButton(dt(QStringLiteral("再生"), QStringLiteral("Play")),
                                      [self] {
                                          if (self) self->play(false);
                                      },
                                      DeskIcons::play(), true, false, playAccentOf(this));
    auto* shuffle = new DeskButton(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")),
                                   [self] {
                                       if (self) self->play(true);
                                   },
                                   DeskIcons::shuffle());
    // Nothing here puts the two buttons in a layout; the subclass has to place them in `text`.
    addButtons(text, playButton, shuffle);
    head->addLayout(text, 1);
    column->addLayout(head);
}

void CollectionScreen::addTable(QVBoxLayout* column) {
    SongTableParams params;
    params.tracks = songs();
    params.controller = _controller;
    // The table gets the window width, not the content width; resizeEvent keeps it up to date
    // later.
    params.width = _windowWidth;
    params.playLabel = playLabel();
    params.playName = name();
    params.inAlbum = _look.inAlbum;
    _table = new SongTable(params);
    column->addWidget(_table, 1);
}

}  // namespace orlun
