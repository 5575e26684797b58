/*
 * Lets the user edit the tags and artwork of one song or of several at once and hands back the
 * fields to change. The constructor derives `_start` from the songs' values, builds the form from
 * it and takes over the global drop slot. Edits live in the widgets, `_cleared`, `_newArt` and
 * `_artRemoved`; refresh() reads them to update placeholders, summary and buttons, and changes()
 * turns them into the map that save() passes to done(). Picked and dropped images both go through
 * useImage(), which loads them in a worker and then updates the dialog if it still exists.
 */
#include "ui/library/tag_edit_dialog.h"

#include <QAction>
#include <QBuffer>
#include <algorithm>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/errors.h"
#include "widgets/tag_edit_drop_hook.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "tags/art_reencode.h"
#include "ui/library/tag_edit_flow.h"

namespace orlun {

// One slot serves the whole process, so the editor opened last gets the drops. `owner` tells an
// older dialog's destructor that the slot is no longer its own.
TagEditDropSlot tagEditDropSlot;

namespace {

QColor textInk(const OrPalette& p) { return p.text; }
QColor dimInk(const OrPalette& p) { return p.textDim; }

constexpr int kLabelWidth = 184;
constexpr int kNumberWidth = 150;

// Accepts null, so the result of find() can be passed directly; a field without an entry counts as
// not mixed.
bool isMixed(const TagValue* v) { return v && std::holds_alternative<MixedValue>(*v); }

void snack(QWidget* context, const QString& text) {
    if (tagEditHooks().snack && context) tagEditHooks().snack(context, text);
}

// The artwork preview: the image, or a text, in a rounded box.
class ArtPreview : public QWidget {
public:
    // What is drawn is read from the dialog at paint time, so a state change shows only after
    // update(), which refresh() and setDragHover() call.
    explicit ArtPreview(TagEditDialog* dialog) : _dialog(dialog) { setFixedSize(160, 160); }

protected:
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool hover = _dialog->dragHover();
        const double line = hover ? 2 : 1;
        QPainterPath box;
        // A pen is centred on its path, so the box is inset by half the line width to keep the
        // stroke inside the widget: a 2 px line insets each side by 1 and leaves a 158 px path, a
        // 1 px line leaves 159.
        box.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2),
                           10, 10);
        painter.fillPath(box, p.surfaceAlt);
        if (hover) {
            paintText(painter, rect(), dt(QStringLiteral("画像をここに落とす"),
                                          QStringLiteral("Drop an image here")),
                      ds(12).withWeight(700), p.text, Qt::AlignCenter);
        } else if (auto art = _dialog->shownArt()) {
            if (art->data() != _key.data() || art->size() != _key.size()) {
                _key = *art;
                _image = QImage::fromData(_key);
            }
            // The clip rounds the picture's corners. It must be undone before the border is drawn,
            // because the outer half of that stroke lies outside the path and would be cut off.
            painter.save();
            painter.setClipPath(box);
            painter.drawImage(QRectF(rect()), _image);
            painter.restore();
        } else {
            paintText(painter, rect(), _dialog->previewText(), ds(11.5), p.textDim,
                      Qt::AlignCenter);
        }
        // The border comes last; a picture painted after it would hide the inner half of the line.
        painter.setPen(QPen(hover ? p.accent : p.border, line));
        painter.drawPath(box);
    }

private:
    TagEditDialog* _dialog;
    QByteArray _key;
    QImage _image;
};

QIcon clearIcon(const QColor& color) {
    return QIcon(QPixmap::fromImage(renderIcon(DeskIcons::x(), 28, color)));
}

}  // namespace

// Called by useImage() in a worker, so it reports through exceptions instead of touching the
// dialog: ArtworkTooLarge for a file or picture over the limits, FormatException for one that
// cannot be opened, read or recognised. Both limits are checked before the bytes go to
// reencodeArtworkSync().
QByteArray loadArtworkFileSync(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatException(QStringLiteral("cannot open the image"));
    }
    const qint64 expected = file.size();
    if (expected > kArtworkFileLimit) throw ArtworkTooLarge();
    // Read into a buffer of the file's size (not one of the limit's), then whatever a file
    // that grew meanwhile still holds, never more than the limit and one byte.
    QByteArray bytes(expected, Qt::Uninitialized);
    const qint64 got = expected > 0 ? file.read(bytes.data(), expected) : 0;
    if (got < 0) throw FormatException(QStringLiteral("cannot read the image"));
    // A file that shrank after size() yields fewer bytes; the cut drops the uninitialised tail of
    // the buffer.
    bytes.truncate(got);
    for (;;) {
        // Reads at most 1 MiB per turn. The buffer is never over the limit when a turn starts, so
        // at least one byte is requested, and the byte beyond the limit is what tells a file of
        // exactly the limit from a larger one.
        const QByteArray more = file.read(std::min<qint64>(1 << 20, kArtworkFileLimit + 1 - bytes.size()));
        if (more.isEmpty()) break;
        bytes += more;
        if (bytes.size() > kArtworkFileLimit) throw ArtworkTooLarge();
    }
    // This is a static setting of QImageReader, in megabytes, so it affects other readers in the
    // process too and not just the probe below.
    QImageReader::setAllocationLimit(kArtworkAllocationMb);
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader probe(&buffer);
        const QSize size = probe.size();
        // A reader may be unable to tell the size without decoding; such a file passes if its
        // format is at least recognised.
        if (!size.isValid()) {
            // Four bytes per pixel are assumed, and the product is taken in 64 bits because int
            // could overflow. A 6000 by 6000 picture counts as 144,000,000 bytes, about 137.3 MiB.
            if (!probe.canRead()) throw FormatException(QStringLiteral("not an image"));
        } else if (qint64(size.width()) * size.height() * 4 >
                   qint64(kArtworkAllocationMb) * 1024 * 1024) {
            throw ArtworkTooLarge();
        }
    }
    return reencodeArtworkSync(bytes);
}

QString fieldLabel(TagField field) {
    // There is no default case, so the compiler can warn when a new field has no label; the empty
    // return below is for values outside the enumerators.
    switch (field) {
        case TagField::title: return dt(QStringLiteral("曲名"), QStringLiteral("Title"));
        case TagField::trackNo: return dt(QStringLiteral("何曲目"), QStringLiteral("Track"));
        case TagField::trackTotal: return dt(QStringLiteral("全何曲"), QStringLiteral("Tracks"));
        case TagField::discNo: return dt(QStringLiteral("何枚目"), QStringLiteral("Disc"));
        case TagField::discTotal: return dt(QStringLiteral("全何枚"), QStringLiteral("Discs"));
        case TagField::artist:
            return dt(QStringLiteral("アーティスト"), QStringLiteral("Artist"));
        case TagField::album: return dt(QStringLiteral("アルバム"), QStringLiteral("Album"));
        case TagField::albumArtist:
            return dt(QStringLiteral("アルバムアーティスト"), QStringLiteral("Album artist"));
        case TagField::year: return dt(QStringLiteral("年"), QStringLiteral("Year"));
        case TagField::genre: return dt(QStringLiteral("ジャンル"), QStringLiteral("Genre"));
        case TagField::composer: return dt(QStringLiteral("作曲者"), QStringLiteral("Composer"));
        case TagField::lyrics: return dt(QStringLiteral("歌詞"), QStringLiteral("Lyrics"));
        case TagField::art: return dt(QStringLiteral("ジャケット"), QStringLiteral("Artwork"));
    }
    return {};
}

QString changesSummary(int songCount, const TagValues& changes) {
    if (changes.empty()) return {};
    QStringList labels;
    // The labels follow the order of kAllTagFields, not the order in which the user edited. They
    // are capitalised for the form, hence the lower-casing of the English list: one changed field
    // may read "Change album artist".
    for (TagField f : kAllTagFields) {
        if (changes.contains(f)) labels << fieldLabel(f);
    }
    const QString en = QStringLiteral("Change ") + labels.join(QStringLiteral(", ")).toLower();
    const QString ja = labels.join(QStringLiteral("・"));
    if (songCount <= 1) return dt(ja + QStringLiteral("を変更します"), en);
    return dt(QStringLiteral("%1 曲の").arg(songCount) + ja + QStringLiteral("を変更します"),
              en + QStringLiteral(" of ") + enN(songCount, QStringLiteral("song")));
}

QString TagEditDialog::titleText(int count) {
    if (count <= 1) return dt(QStringLiteral("曲の情報を編集"), QStringLiteral("Edit song info"));
    return dt(QStringLiteral("%1 曲の情報を編集").arg(count),
              QStringLiteral("Edit info for ") + enN(count, QStringLiteral("song")));
}

QString TagEditDialog::subtitleText(const QList<Track>& tracks) {
    if (tracks.size() == 1) return tracks.first().path;
    const QString sep = dt(QStringLiteral("・"), QStringLiteral(", "));
    QStringList titles;
    // Up to three songs are all named. From four on, two are named and the rest counted, so five
    // songs A to E read "A, B and 3 more" in English.
    for (qsizetype i = 0; i < tracks.size() && (tracks.size() <= 3 || i < 2); ++i) {
        titles << tracks[i].title;
    }
    QString text = titles.join(sep);
    if (tracks.size() > 3) {
        const int more = int(tracks.size()) - 2;
        text += dt(QStringLiteral(" ほか %1 曲").arg(more), QStringLiteral(" and %1 more").arg(more));
    }
    return text;
}

TagEditDialog::TagEditDialog(QWidget* context, QList<Track> tracks,
                             std::vector<TagValues> values)
    : OverlayDialog(context), _tracks(std::move(tracks)), _values(std::move(values)) {
    // The order of the steps matters: buildForm() reads `_batch`, `_start` and `_textFields`, and
    // refresh() needs the finished widgets.
    _batch = _tracks.size() > 1;
    // For a single song, an empty `values` gives an empty start map, since front() must not be
    // called on an empty vector.
    _start = _batch ? mergeValues(_values) : (_values.empty() ? TagValues{} : _values.front());
    for (TagField f : kAllTagFields) {
        // Artwork has no text box; `_newArt` and `_artRemoved` track it instead.
        if (f == TagField::art) continue;
        // These fields differ from song to song. Leaving them out of `_textFields` also keeps them
        // out of changes(), which walks that list.
        if (_batch && (f == TagField::title || f == TagField::trackNo || f == TagField::lyrics)) {
            continue;
        }
        _textFields << f;
    }
    buildForm();
    // The handler is copied into the hook as well, so it holds a guarded pointer: a copy called
    // after the dialog is gone answers false and does not touch it.
    QPointer<TagEditDialog> self(this);
    tagEditDropSlot.handler = [self](const QStringList& paths) {
        return self ? self->onDrop(paths) : false;
    };
    tagEditDropSlot.owner = this;
    // The shell offers drops to the open editor first.
    tagEditDropHook = tagEditDropSlot.handler;
    refresh();
}

TagEditDialog::~TagEditDialog() {
    // A later dialog may have taken the slot meanwhile; clearing it then would cut that dialog off
    // from drops.
    if (tagEditDropSlot.owner == this) {
        tagEditDropSlot = {};
        tagEditDropHook = nullptr;
    }
}

// Mixed values, missing entries and numbers of zero or below all give an empty text. A caller that
// must tell "differs between songs" from "empty" has to ask mixed() too, as changes() does.
QString TagEditDialog::startText(TagField field) const {
    const TagValue* v = _start.find(field);
    if (!v) return {};
    if (auto s = std::get_if<QString>(v)) return *s;
    if (auto n = std::get_if<qint64>(v); n && *n > 0) return QString::number(*n);
    return {};
}

bool TagEditDialog::mixed(TagField field) const { return isMixed(_start.find(field)); }
bool TagEditDialog::artMixed() const { return mixed(TagField::art); }

QLineEdit* TagEditDialog::makeField(TagField field) {
    auto* edit = new QLineEdit(startText(field));
    edit->setFont(ds(13).font());
    if (isNumberField(field)) {
        // The pattern also accepts the empty text, so a number can be deleted by hand. The edit
        // owns the validator.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setMaxLength(field == TagField::year ? 4 : 3);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setFixedWidth(kNumberWidth);
    }
    // A batch needs a separate action for clearing, because an emptied box there means that the
    // songs keep their values.
    if (_batch) {
        auto* clear = edit->addAction(clearIcon(OrPalette::of(this).textDim),
                                      QLineEdit::TrailingPosition);
        clear->setToolTip(dt(QStringLiteral("この項目を消す"), QStringLiteral("Clear this field")));
        connect(clear, &QAction::triggered, this, [this, field] { pressClear(field); });
        _clearActions.insert(field, clear);
    }
    // textEdited fires for the user's edits but not for setText(). Typing therefore withdraws a
    // pending clear, while the setText() in pressClear() leaves it in place.
    connect(edit, &QLineEdit::textEdited, this, [this, field] { _cleared.remove(field); });
    connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    _fields.insert(field, edit);
    return edit;
}

void TagEditDialog::buildForm() {
    setPanelWidth(760);
    auto* layout = panelLayout();
    layout->addWidget(new ElidedLabel(titleText(int(_tracks.size())), ds(17).withWeight(800), textInk));
    layout->addWidget(new ElidedLabel(subtitleText(_tracks), ds(12), dimInk));

    // The artwork beside the fields, scrolled together when the window is short.
    auto* body = new QWidget;
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    // Both columns are built without a parent widget; adding them to the layout of `body` makes
    // `body` the parent of their widgets.
    columns->addLayout(makeArtColumn());
    columns->addLayout(makeFieldsColumn(), 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hint is read after the columns are filled, so it covers the whole form. A form of 430 px
    // gets a minimum of 430, one of 700 px is held at 520 and scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 520));
    scroll->setMaximumHeight(520);  // the panel stays within 720 px
    layout->addWidget(scroll, 1);

    if (_batch) {
        auto* note = new QLabel(
            dt(QStringLiteral("「（複数の値）」の欄は、書き込まなければ曲ごとの値のままです"),
               QStringLiteral("Fields showing \"(multiple values)\" keep each song's value "
                              "unless you type in them")));
        note->setWordWrap(true);
        note->setFont(ds(11.5).font());
        layout->addWidget(note);
    }

    auto* bottom = new QHBoxLayout;
    _summary = new ElidedLabel(QString(), ds(12.5), dimInk);
    bottom->addWidget(_summary, 1);
    // Cancel ends the dialog without a value, whereas save() passes the map of changes.
    bottom->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                     [this] { done(); }));
    // This action is provisional: refresh() sets or removes it according to saveEnabled(), first
    // at the end of the constructor.
    _saveButton = new DeskButton(dt(QStringLiteral("変更する"), QStringLiteral("Save")),
                                 [this] { save(); }, {}, true);
    bottom->addWidget(_saveButton);
    layout->addLayout(bottom);
}

QVBoxLayout* TagEditDialog::makeArtColumn() {
    auto* artColumn = new QVBoxLayout;
    artColumn->setSpacing(8);
    _preview = new ArtPreview(this);
    artColumn->addWidget(_preview);
    artColumn->addWidget(new DeskButton(dt(QStringLiteral("画像を選ぶ…"),
                                           QStringLiteral("Choose image…")),
                                        [this] { pickArt(); }, {}, false, true));
    _removeButton = new DeskButton(
        dt(QStringLiteral("ジャケットを削除"), QStringLiteral("Remove artwork")),
        [this] { removeArt(); }, {}, false, true);
    artColumn->addWidget(_removeButton);
    auto* artNote = new QLabel(dt(QStringLiteral("画像をこの窓に落としても入れられます"),
                                  QStringLiteral("You can also drop an image onto this window")));
    artNote->setWordWrap(true);
    artNote->setFont(ds(10.5).font());
    artNote->setFixedWidth(160);
    artColumn->addWidget(artNote);
    artColumn->addStretch(1);
    return artColumn;
}

QVBoxLayout* TagEditDialog::makeFieldsColumn() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, kLabelWidth);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto addRow = [&](const QString& label, QWidget* editor) {
        auto* l = new ElidedLabel(label, ds(12.5), textInk);
        l->setFixedWidth(kLabelWidth);
        grid->addWidget(l, row, 0);
        grid->addWidget(editor, row, 1);
        ++row;
    };
    // A batch edit leaves each song its own title.
    if (!_batch) addRow(fieldLabel(TagField::title), makeSingle(TagField::title));
    addRow(fieldLabel(TagField::artist), makeSingle(TagField::artist));
    addRow(fieldLabel(TagField::album), makeSingle(TagField::album));
    addRow(fieldLabel(TagField::albumArtist), makeSingle(TagField::albumArtist));
    // In a batch makePair() leaves out the track number, so the label names the total alone.
    addRow(_batch ? fieldLabel(TagField::trackTotal)
                  : dt(QStringLiteral("曲番号（何曲目／全何曲）"),
                       QStringLiteral("Track (no. / total)")),
           makePair(TagField::trackNo, TagField::trackTotal));
    addRow(dt(QStringLiteral("ディスク（何枚目／全何枚）"), QStringLiteral("Disc (no. / total)")),
           makePair(TagField::discNo, TagField::discTotal));
    addRow(fieldLabel(TagField::year), makeSingle(TagField::year));
    addRow(fieldLabel(TagField::genre), makeSingle(TagField::genre));
    addRow(fieldLabel(TagField::composer), makeSingle(TagField::composer));
    auto* fieldsColumn = new QVBoxLayout;
    fieldsColumn->addLayout(grid);
    // The lyrics box is made for a single song and is not entered in `_fields`, so refresh() gives
    // it no placeholder and pressClear() does nothing for it.
    if (!_batch) {
        fieldsColumn->addWidget(new ElidedLabel(fieldLabel(TagField::lyrics), ds(12.5), textInk));
        _lyrics = new QPlainTextEdit(startText(TagField::lyrics));
        _lyrics->setFont(ds(13).font());
        _lyrics->setFixedHeight(int(5 * ds(13).lineHeight() + 14));
        connect(_lyrics, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
        fieldsColumn->addWidget(_lyrics);
        auto* note = new QLabel(dt(
            QStringLiteral("曲のファイルに入っている歌詞です（曲と同じ名前の .lrc ファイルは変わりません）"),
            QStringLiteral("Lyrics stored in the song file (a .lrc file with the same name is "
                           "not changed)")));
        note->setWordWrap(true);
        note->setFont(ds(11).font());
        fieldsColumn->addWidget(note);
    }
    fieldsColumn->addStretch(1);
    return fieldsColumn;
}

QWidget* TagEditDialog::makePair(TagField first, TagField second) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The first box and its slash go together: without an input for `first`, the total stands
    // alone. Disc numbers stay editable in a batch, so that pair keeps both boxes.
    if (_textFields.contains(first)) {
        h->addWidget(makeField(first));
        auto* slash = new QLabel(QStringLiteral("/"));
        slash->setFont(ds(13).font());
        slash->setContentsMargins(8, 0, 8, 0);
        h->addWidget(slash);
    }
    h->addWidget(makeField(second));
    h->addStretch(1);
    return box;
}

QWidget* TagEditDialog::makeSingle(TagField field) {
    QLineEdit* e = makeField(field);
    if (!isNumberField(field)) return e;
    // A number field keeps its own short width.
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(e);
    h->addStretch(1);
    return box;
}

// Compares the form with `_start` and returns one entry per field to write, with std::monostate
// standing for removal. It is worked out anew on each call, so summary(), saveEnabled() and save()
// all follow the current state of the form.
TagValues TagEditDialog::changes() const {
    TagValues out;
    for (TagField f : _textFields) {
        const bool isLyrics = f == TagField::lyrics;
        const QString raw = isLyrics ? (_lyrics ? _lyrics->toPlainText() : QString())
                                     : (_fields.value(f) ? _fields.value(f)->text() : QString());
        const QString text = raw.trimmed();
        const bool mix = mixed(f);
        const QString start = startText(f).trimmed();
        // A clear counts only if there is something to remove: mixed values or a shared text. If
        // the shared genre is already empty, no entry is made.
        if (_cleared.contains(f)) {
            if (mix || !start.isEmpty()) out.set(f, std::monostate{});
            continue;
        }
        if (mix && text.isEmpty()) continue;
        // Both sides are trimmed, so typing a space after "Jazz" is not a change.
        if (text == start) continue;
        if (!text.isEmpty()) {
            if (isNumberField(f)) {
                bool ok = false;
                // At most four digits arrive here, so the conversion cannot overflow; a text that
                // is not a number would make no entry.
                const qint64 n = text.toLongLong(&ok);
                if (ok) out.set(f, n);
            } else {
                out.set(f, text);
            }
        } else if (!_batch) {
            // For a single song an emptied box deletes the tag. In a batch it makes no entry, and
            // removal goes through pressClear().
            out.set(f, std::monostate{});
        }
    }
    // The two states exclude each other: useImage() resets `_artRemoved`, and removeArt() resets
    // `_newArt`.
    if (_newArt) {
        out.set(TagField::art, *_newArt);
    } else if (_artRemoved) {
        out.set(TagField::art, std::monostate{});
    }
    return out;
}

QString TagEditDialog::summary() const { return changesSummary(int(_tracks.size()), changes()); }
bool TagEditDialog::saveEnabled() const { return !changes().empty(); }

void TagEditDialog::save() {
    const TagValues map = changes();
    // With nothing to change the dialog stays open.
    if (map.empty()) return;
    done(QVariant::fromValue(map));
}

bool TagEditDialog::clearOffered(TagField field) const {
    // The last test covers fields without a line edit, so the lookup below cannot yield null.
    if (!_batch || _cleared.contains(field) || !_fields.contains(field)) return false;
    return mixed(field) || !_fields.value(field)->text().isEmpty();
}

void TagEditDialog::pressClear(TagField field) {
    QLineEdit* edit = _fields.value(field);
    if (!edit) return;
    // The mark is set before the text, because setText() can reach refresh() through textChanged,
    // and refresh() reads the mark.
    _cleared.insert(field);
    edit->setText(QString());
    // The box of a mixed field may already be empty; setText() then emits no signal, and this call
    // is what switches the placeholder to the clear notice.
    refresh();
}

// A picked image comes first, then a removal, then the stored image. Mixed artwork yields none,
// since `_start` holds a MixedValue there and not bytes; previewText() and removeEnabled() check
// for that case themselves.
std::optional<QByteArray> TagEditDialog::shownArt() const {
    if (_newArt) return _newArt;
    if (_artRemoved) return std::nullopt;
    if (const TagValue* v = _start.find(TagField::art)) {
        if (auto bytes = std::get_if<QByteArray>(v); bytes && !bytes->isEmpty()) return *bytes;
    }
    return std::nullopt;
}

QString TagEditDialog::previewText() const {
    if (shownArt()) return {};
    if (artMixed() && !_artRemoved && !_newArt) {
        return dt(QStringLiteral("（複数の画像）"), QStringLiteral("(multiple images)"));
    }
    return dt(QStringLiteral("ジャケットなし"), QStringLiteral("No artwork"));
}

bool TagEditDialog::removeEnabled() const {
    // Mixed artwork has no picture to show but can still be removed from the songs, as long as
    // nothing was picked or removed yet.
    return shownArt().has_value() || (artMixed() && !_artRemoved && !_newArt);
}

void TagEditDialog::removeArt() {
    if (!removeEnabled()) return;
    _newArt.reset();
    // Removing a picked image does not bring the stored one back: with this flag set, shownArt()
    // yields none.
    _artRemoved = true;
    refresh();
}

// Code that changes `_cleared`, `_newArt` or `_artRemoved` has to call this, as those members send
// no signal. Setting a placeholder emits no textChanged, so being called from that signal causes
// no loop.
void TagEditDialog::refresh() {
    for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
        const TagField f = it.key();
        QString placeholder;
        // Tested before mixed(), which stays true after a clear because `_start` keeps the
        // original values.
        if (_cleared.contains(f)) {
            placeholder = dt(QStringLiteral("（消します）"), QStringLiteral("(will be cleared)"));
        } else if (mixed(f)) {
            placeholder = dt(QStringLiteral("（複数の値）"), QStringLiteral("(multiple values)"));
        }
        it.value()->setPlaceholderText(placeholder);
        if (QAction* clear = _clearActions.value(f)) clear->setVisible(clearOffered(f));
    }
    if (_summary) _summary->setText(summary());
    if (_saveButton) {
        // An empty function takes the action away while there is nothing to save; the remove
        // button below works the same way.
        _saveButton->setOnTap(saveEnabled() ? std::function<void()>([this] { save(); })
                                            : std::function<void()>());
    }
    if (_removeButton) {
        _removeButton->setOnTap(removeEnabled() ? std::function<void()>([this] { removeArt(); })
                                                : std::function<void()>());
    }
    if (_preview) _preview->update();
}

bool TagEditDialog::dragHover() const {
    const auto& dragging = tagEditHooks().dragging;
    // The highlight shows for a drag over this dialog or one reported by the hook, which may be
    // unset.
    return _dragHover || (dragging && dragging());
}

void TagEditDialog::setDragHover(bool hover) {
    if (_dragHover == hover) return;
    _dragHover = hover;
    if (_preview) _preview->update();
}

void TagEditDialog::pickArt() {
    auto& pick = tagEditHooks().pickFiles;
    if (!pick) return;
    QPointer<TagEditDialog> self(this);
    // The coroutine lambda captures nothing and takes the dialog and the picker as parameters.
    // Parameters are copied into the coroutine frame, while captures would be lost with the
    // closure when pickArt() returns.
    auto run = [](QPointer<TagEditDialog> dialog,
                  std::function<QCoro::Task<QStringList>(QString, QString, QString)> picker)
        -> QCoro::Task<> {
        auto picking = picker(QStringLiteral("*.jpg;*.jpeg;*.png"),
                              dt(QStringLiteral("画像"), QStringLiteral("Images")),
                              dt(QStringLiteral("ジャケットの画像を選ぶ"),
                                 QStringLiteral("Choose an artwork image")));
        const QStringList paths = co_await std::move(picking);
        // The dialog may have closed while the picker was open. An empty list leaves the artwork
        // as it was.
        if (!dialog || paths.isEmpty()) co_return;
        auto using_ = useImage(dialog, paths.first());
        co_await std::move(using_);
    };
    startDetached(run(self, pick));
}

QCoro::Task<> TagEditDialog::useImage(QPointer<TagEditDialog> dialog, QString path) {
    QString failure;
    QByteArray art;
    try {
        // The worker gets its own copy of the path and uses nothing of the dialog.
        auto loading = runInWorker([path] { return loadArtworkFileSync(path); });
        art = co_await std::move(loading);
    } catch (const ArtworkTooLarge&) {
        failure = dt(QStringLiteral("画像が大きすぎます"), QStringLiteral("The image is too large"));
    } catch (...) {
        failure = dt(QStringLiteral("画像を読めませんでした"),
                     QStringLiteral("Could not read the image"));
    }
    // The dialog can disappear during the load, so this test precedes every use of it, the failure
    // message included. After a failure the earlier artwork state stays.
    if (!dialog) co_return;
    if (!failure.isEmpty()) {
        snack(dialog, failure);
        co_return;
    }
    dialog->_newArt = art;
    dialog->_artRemoved = false;
    dialog->refresh();
}

// Uses the first path with a fitting extension and ignores the rest: of a.txt, b.PNG and c.jpg it
// loads b.PNG. The result is true even if none fits, so the drop counts as handled and the user
// gets a message.
bool TagEditDialog::onDrop(const QStringList& paths) {
    for (const QString& path : paths) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        // No dot gives -1, and a path that is just ".png" gives 0; neither is taken as an image
        // name.
        if (dot < 1) continue;
        const QString ext = path.mid(dot + 1).toLower();
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
            ext == QLatin1String("png")) {
            // The extension only selects the file; whether it really holds an image is found out
            // in loadArtworkFileSync().
            startDetached(useImage(QPointer<TagEditDialog>(this), path));
            return true;
        }
    }
    snack(this, dt(QStringLiteral("ジャケットにできるのは JPEG・PNG の画像です"),
                   QStringLiteral("Artwork must be a JPEG or PNG image")));
    return true;
}

}  // namespace orlun
