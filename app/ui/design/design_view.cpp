/*
 * Shows the player settings and keeps the page in step with them in a loop. A control writes to
 * AppSettings, its changed signal runs refresh, and refresh compares the new look and a text key
 * of the shown values with the stored ones to decide what to renew. The live preview, the picker
 * and the placer are updated in place, while tiles and rows are replaced through swapIn. Only
 * crossing the wide limit builds the whole content anew, and build must run before refresh or
 * placePreview has anything to work on.
 */
#include "ui/design/design_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "core/dual_text.h"
#include "core/observable.h"
#include "settings/app_settings.h"
#include "ui/animal_view/animal_picker.h"
#include "ui/design/animal_placer.h"
#include "ui/design/design_options.h"
#include "ui/design/design_rows.h"
#include "ui/design/player_thumb.h"
#include "ui/turntables/seek_colors.h"
#include "widgets/frame_clock.h"
#include "widgets/main_head.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

constexpr double kPreviewPad = 18;
constexpr double kSideMargin = 20;
// The factor applies to the edge of the square: a modern player of edge 100 needs 103 px of width.
constexpr double kModernWidth = 1.03;  // the modern body reaches this far right of its square

// Plain UTF-8 pointers let the table be constexpr; makeKindRow turns them into QStrings.
struct KindTile {
    PlayerKind kind;
    const char* ja;
    const char* en;
};
// The tiles appear in this order. The kinds none and jacket have no tile.
constexpr KindTile kKindTiles[] = {
    {PlayerKind::standard, "スタンダード", "Standard"},
    {PlayerKind::modern, "モダン", "Modern"},
    {PlayerKind::wood, "木", "Wood"},
    {PlayerKind::dj, "DJ", "DJ"},
};

// Replaces `old` in `layout` by `fresh` (old goes once its events are done: it may be the
// control whose click caused the change).
void swapIn(QVBoxLayout* layout, QPointer<QWidget>& old, QWidget* fresh) {
    // The index must be read before removeWidget, after which it would be -1. With the kind row at
    // 0 and the details at 1, a new kind row goes back to 0. On the first fill `old` is null, so
    // the widget is appended.
    int at = old ? layout->indexOf(old) : -1;
    if (old) {
        old->hide();
        layout->removeWidget(old);
        // Deletion waits for the event loop, because the click handler of a control inside `old`
        // may still be running further up the stack.
        old->deleteLater();
    }
    layout->insertWidget(at < 0 ? layout->count() : at, fresh);
    fresh->show();
    old = fresh;
}

}  // namespace

DesignView::DesignView(SpinTurntableServices services, double width, QWidget* parent)
    : QWidget(parent), _s(std::move(services)), _width(width) {
    // The checks read `_s`, since `services` has already been moved from. They come before any
    // child is made, and the library is left out because it may be null.
    if (!_s.player || !_s.engine || !_s.settings || !_s.nav || !_s.sampleRateOf)
        throw std::invalid_argument("DesignView needs the player, its engine, the settings, "
                                    "the navigation and the sample rates");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, 16, kSideMargin, 0);
    outer->setSpacing(0);
    outer->addWidget(new MainHead(dt(QStringLiteral("再生画面のデザイン"), QStringLiteral("Player design")),
                                  {}, {}, {}, this));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll, 1);
    build();
    // Connected after build, so refresh finds the content in place. With `this` as the receiver
    // the connection ends with the page, even if the settings live on.
    connect(_s.settings, &Observable::changed, this, &DesignView::refresh);
}

DesignView::~DesignView() = default;

QColor DesignView::animalColorOf(const AppSettings& settings) {
    return settings.glowColor().value_or(argb(0xFF7FD6FF));
}

bool DesignView::dark() const { return OrPalette::of(this).isDark; }

void DesignView::followWidths(double mainWidth, double) {
    if (mainWidth == _width) return;
    // Must be read before `_width` changes, as wide() is derived from it. Going from 880 to 920
    // crosses the limit of 900 and rebuilds; going from 920 to 1000 only places the preview again.
    const bool wasWide = wide();
    _width = mainWidth;
    if (wide() != wasWide) build();
    else placePreview();
}

// The search is recursive because the tiles sit in a DesignWrap inside the kind row. isVisibleTo
// asks about visibility relative to that row, so the tiles count even while the page itself is not
// on screen.
QList<PlayerThumb*> DesignView::kindTiles() const {
    QList<PlayerThumb*> out;
    if (_kindRow)
        for (PlayerThumb* t : _kindRow->findChildren<PlayerThumb*>())
            if (t->isVisibleTo(_kindRow)) out.append(t);
    return out;
}

// Builds the complete content apart from the scroll area and exchanges it at the end. It serves
// both the first build and a change between the two arrangements, so it must cope with members
// that still point into the old content.
void DesignView::build() {
    const OrPalette& pal = OrPalette::of(this);
    // Look and key are stored as they are at build time, so that the next refresh compares against
    // what these widgets show.
    _look = playerLookOf(*_s.settings, pal.isDark);
    _rowsKey = rowsKey();
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    QBoxLayout* box = wide() ? static_cast<QBoxLayout*>(new QHBoxLayout(content))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(content));
    box->setContentsMargins(0, 0, 0, 30);
    box->setSpacing(0);

    // The preview card: the live player and the note under it.
    _previewCard = new QFrame(content);
    _previewCard->setObjectName(QStringLiteral("designPreview"));
    _previewCard->setStyleSheet(
        QStringLiteral("#designPreview { border-radius: 16px; background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(pal.bgGradient[0].name(QColor::HexArgb), pal.bgGradient[1].name(QColor::HexArgb)));
    auto* card = new QVBoxLayout(_previewCard);
    card->setContentsMargins(int(kPreviewPad), int(kPreviewPad), int(kPreviewPad), int(kPreviewPad));
    card->setSpacing(10);
    _previewBox = new QWidget(_previewCard);
    _previewBox->setFixedHeight(int(previewSize));
    card->addWidget(_previewBox);
    // Starts at full size; placePreview at the end of build fits it to the card and shows it.
    _preview = new SpinTurntable(_s, previewSize, _look, SpinTurntableIntro{}, FrameClock::shared(),
                                 _previewBox);
    QLabel* note = styledLabel(dt(QStringLiteral("上の帯のプレーヤーも同じように変わります"),
                                  QStringLiteral("The player in the top bar changes the same way")),
                               ds(11.5), pal.textDim, _previewCard, true);
    note->setAlignment(Qt::AlignHCenter);
    card->addWidget(note);

    // The settings column.
    _column = new QWidget(content);
    auto* col = new QVBoxLayout(_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(designSectionLabel(dt(QStringLiteral("プレーヤー"), QStringLiteral("Player")), pal));
    col->addWidget(designCard(&_playerContent));
    col->addWidget(designSectionLabel(
        dt(QStringLiteral("光とボタンの色"), QStringLiteral("Glow and button colors")), pal));
    col->addWidget(designCard(&_swatchContent));
    col->addWidget(designSectionLabel(
        dt(QStringLiteral("レコードを走る動物"), QStringLiteral("Animal on the record")), pal));
    col->addWidget(designCard(&_animalContent));
    // On a rebuild these still point into the old content. Left set, `_placerRow` would make
    // refreshPlacer believe the row exists and the new card would get no placer, and swapIn would
    // treat widgets of the old cards as the ones to replace.
    _kindRow = nullptr;
    _details = nullptr;
    _swatches = nullptr;
    _placer = nullptr;
    _placerRow = nullptr;
    _placerSlot = nullptr;
    buildPlayerCard(_playerContent);
    swapIn(_swatchContent, _swatches, makeSwatchRows());
    buildAnimalCard(_animalContent);

    if (wide()) {
        _previewCard->setFixedWidth(int(previewCardWidth));
        box->addWidget(_previewCard, 0, Qt::AlignTop);
        box->addSpacing(20);
        box->addWidget(_column, 0, Qt::AlignTop);
        box->addStretch(1);
    } else {
        box->addWidget(_previewCard);
        box->addSpacing(16);
        box->addWidget(_column);
        box->addStretch(1);
    }
    // takeWidget comes first because setWidget deletes the widget it replaces at once. Taken out,
    // the old content can go later, when pending events are done.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(content);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    placePreview();
}

// Fits column and preview to the present width, and also hands a changed look to the preview,
// which is why refresh calls it. At a width of 1000 the inner width is 960 and the column gets 960
// - 300 - 20 = 640; at 1100 it would be 740 and is held at 720.
void DesignView::placePreview() {
    const double inner = _width - 2 * kSideMargin;
    const double cardWidth = wide() ? previewCardWidth : inner;
    if (wide() && _column)
        _column->setFixedWidth(int(std::clamp(inner - previewCardWidth - 20, 0.0, settingsMaxWidth)));
    else if (_column) {
        _column->setMinimumWidth(0);
        _column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (!_preview) return;
    // The wide card leaves 300 - 36 = 264 px, enough for the full 230. A page 280 wide leaves 280
    // - 40 - 36 = 204, so the edge is 204, or about 198 for the modern body, whose 1.03 reach then
    // fills the 204.
    const double room = std::max(0.0, cardWidth - 2 * kPreviewPad);
    const double reach = _look.kind == PlayerKind::modern ? kModernWidth : 1.0;
    const double edge = std::min(previewSize, room / reach);
    _preview->setInputs(edge, _look, SpinTurntableIntro{});
    // Centres the width the body really takes, not its square: in 264 px a standard player of 230
    // starts at 17, a modern one, 236.9 wide, at 13.55.
    _preview->placeSquare(QPointF((room - edge * reach) / 2, (previewSize - edge) / 2));
    _preview->show();
}

// The first call appends the two in this order; later calls put each back in its own place.
void DesignView::buildPlayerCard(QVBoxLayout* into) {
    swapIn(into, _kindRow, makeKindRow());
    swapIn(into, _details, makeDetails());
}

QWidget* DesignView::makeKindRow() {
    auto* holder = new QWidget();
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 12);
    auto* wrap = new DesignWrap(12, 8, holder);
    AppSettings* settings = _s.settings;
    for (const KindTile& k : kKindTiles) {
        const PlayerKind kind = k.kind;
        // Each tile gets the user's own look with just the kind replaced, so the tiles preview the
        // present colours. The click captures the settings pointer and a copy of the kind, not the
        // page, and so does not depend on loop variables.
        wrap->add(new PlayerThumb(kind, playerLookOf(*settings, dark(), kind),
                                  dt(QString::fromUtf8(k.ja), QString::fromUtf8(k.en)),
                                  settings->npKind() == kind, [settings, kind] { settings->setNpKind(kind); }));
    }
    v->addWidget(wrap);
    return holder;
}

// Builds the rows that apply to the present kind only. A change of kind alters rowsKey, which
// makes refresh build them again.
QWidget* DesignView::makeDetails() {
    const OrPalette& pal = OrPalette::of(this);
    AppSettings* s = _s.settings;
    auto* box = new QWidget();
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The two helpers capture by reference because they run only inside this function. The
    // callbacks given to the controls outlive it and therefore hold `s` by value.
    auto row = [&](const char* ja, const char* en, QWidget* control) {
        v->addWidget(designRow(dt(QString::fromUtf8(ja), QString::fromUtf8(en)), control, pal, box));
    };
    // The ring is stored per kind: the chips show whether `kind` is in ringKinds and write back
    // for that kind.
    auto ring = [&](PlayerKind kind) {
        row("光る輪", "Glow ring",
            onOffPair(s->ringKinds().contains(kind), [s, kind](bool on) { s->setRing(kind, on); }));
    };
    switch (s->npKind()) {
        case PlayerKind::standard:
            row("本体の色", "Body", dotRow<StdBody>(stdBodyOptions(), s->stdBody(),
                                                  [s](StdBody b) { s->setStdBody(b); }));
            row("光", "Glow", onOffPair(s->stdGlow(), [s](bool on) { s->setStdGlow(on); }));
            break;
        case PlayerKind::modern:
            row("本体の色", "Body", dotRow<ModernBody>(modernBodyOptions(), s->modernBody(),
                                                     [s](ModernBody b) { s->setModernBody(b); }));
            row("液晶の色", "Display", dotRow<LcdColor>(lcdColorOptions(), s->lcdColor(),
                                                     [s](LcdColor c) { s->setLcdColor(c); }));
            ring(PlayerKind::modern);
            break;
        case PlayerKind::wood:
            row("色", "Color", dotRow<WoodColor>(woodColorOptions(), s->woodColor(),
                                                [s](WoodColor c) { s->setWoodColor(c); }));
            ring(PlayerKind::wood);
            break;
        case PlayerKind::dj:
            row("仕上げ", "Finish", dotRow<DjFinish>(djFinishOptions(), s->djFinish(),
                                                   [s](DjFinish f) { s->setDjFinish(f); }));
            row("光", "Glow", onOffPair(s->djGlow(), [s](bool on) { s->setDjGlow(on); }));
            ring(PlayerKind::dj);
            break;
        // No rows for these, but the empty box is still returned, so swapIn has a widget to keep
        // the place in the card.
        case PlayerKind::none:
        case PlayerKind::jacket:
            break;
    }
    return box;
}

// Uses the stored codes rather than resolved colours, as a code of 0, -1 or -2 must find its own
// swatch. Glow and buttons share the swatch list but are stored separately.
QWidget* DesignView::makeSwatchRows() {
    const OrPalette& pal = OrPalette::of(this);
    AppSettings* s = _s.settings;
    auto* box = new QWidget();
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(designRow(dt(QStringLiteral("光"), QStringLiteral("Glow")),
                           designSwatches(s->glowColorCode(), pal.isDark,
                                          [s](qint64 v) { s->setGlowColor(v); }),
                           pal, box));
    v->addWidget(designRow(dt(QStringLiteral("ボタン"), QStringLiteral("Buttons")),
                           designSwatches(s->btnColorCode(), pal.isDark,
                                          [s](qint64 v) { s->setBtnColor(v); }),
                           pal, box));
    return box;
}

namespace {

// Used both for the first build and by each refresh, so the picker follows the settings by one
// rule. The animal keeps the raw glow colour, while the selection colour is adapted when the
// palette is light.
AnimalPickerConfig pickerConfig(AppSettings* s, const OrPalette& pal) {
    const QColor raw = DesignView::animalColorOf(*s);
    AnimalPickerConfig c;
    c.selectedColor = pal.isDark ? raw : onLightBg(raw);
    c.shownAnimal = s->shownAnimal();
    c.value = s->animal();
    c.onChanged = [s](const QString& id) { s->setAnimal(id); };
    c.animalColor = raw;
    c.textColor = pal.text;
    c.labelStyle = ds(12);
    c.previewHeight = 160;
    c.previewMaxWidth = 420;
    return c;
}

}  // namespace

// Called from build alone: the picker is not replaced on later changes but gets a new config. The
// slot below it holds a fixed place in which refreshPlacer adds and removes the placer row.
void DesignView::buildAnimalCard(QVBoxLayout* into) {
    auto* holder = new QWidget();
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);
    _picker = new AnimalPicker(pickerConfig(_s.settings, OrPalette::of(this)), holder);
    v->addWidget(_picker);
    _placerSlot = new QWidget(holder);
    auto* slot = new QVBoxLayout(_placerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_placerSlot);
    into->addWidget(holder);
    // Needs `_placerSlot`, without which it returns at once.
    refreshPlacer();
}

void DesignView::refreshPlacer() {
    if (!_placerSlot) return;
    const bool want = !_s.settings->animal().isEmpty();
    // Returns when the row is wanted and there, or unwanted and absent. A refresh during a drag
    // therefore leaves the placer being dragged alone.
    if (want == !_placerRow.isNull()) return;
    if (!want) {
        _placerRow->hide();
        _placerRow->deleteLater();
        // The QPointers would become null only when the deferred deletion happens. Clearing them
        // now lets an animal chosen before that get a new row.
        _placerRow = nullptr;
        _placer = nullptr;
        return;
    }
    const OrPalette& pal = OrPalette::of(this);
    auto* row = new QWidget(_placerSlot);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 14, 0, 0);
    h->setSpacing(14);
    // The placer is a child of the row, so deleting the row removes it too.
    _placer = new AnimalPlacer(_s.settings, _s.player, _s.library, placerSize, row);
    h->addWidget(_placer, 0, Qt::AlignVCenter);
    QLabel* hint = styledLabel(
        dt(QStringLiteral("左のレコードで動物をドラッグすると、走る位置を変えられます"),
           QStringLiteral("Drag the animal along the edge of the record to place it")),
        ds(12), pal.textDim, row, true);
    h->addWidget(hint, 1, Qt::AlignVCenter);
    _placerSlot->layout()->addWidget(row);
    row->show();
    _placerRow = row;
}

// Joins what the tiles and rows depend on into one string, so that a single comparison finds a
// change. Theme and language are included because they alter colours and labels without a change
// of any choice. A new setting shown in a tile or row must be added here, or its change will not
// rebuild them.
QString DesignView::rowsKey() const {
    const AppSettings& s = *_s.settings;
    QStringList ring;
    for (PlayerKind k : s.ringKinds()) ring << enumName(k);
    return QStringList{enumName(s.npKind()), enumName(s.stdBody()), QString::number(s.stdGlow()),
                       enumName(s.modernBody()), enumName(s.lcdColor()), enumName(s.woodColor()),
                       enumName(s.djFinish()), QString::number(s.djGlow()), ring.join(u'+'),
                       QString::number(s.glowColorCode()), QString::number(s.btnColorCode()),
                       s.animal(), QString::number(s.animalAngle()), QString::number(dark()),
                       dt(QStringLiteral("ja"), QStringLiteral("en"))}
        .join(u'|');
}

void DesignView::refresh() {
    const OrPalette& pal = OrPalette::of(this);
    const PlayerLook look = playerLookOf(*_s.settings, pal.isDark);
    // The look is compared on its own, so the live player takes new colours in place and is not
    // built again with the rows.
    if (look != _look) {
        _look = look;
        placePreview();
    }
    // The tiles and rows are rebuilt when a value they show changed; not while the animal
    // is dragged round the record (its angle changes at every step).
    const QString key = rowsKey();
    // While dragging, the key stays old on purpose: the first refresh after the drag still sees
    // the difference and rebuilds then.
    if (key != _rowsKey && !(_placer && _placer->dragging())) {
        _rowsKey = key;
        buildPlayerCard(_playerContent);
        swapIn(_swatchContent, _swatches, makeSwatchRows());
    }
    // Outside the key test, so the picker follows changes even while the rows are held back.
    if (_picker) _picker->setConfig(pickerConfig(_s.settings, pal));
    refreshPlacer();
}

}  // namespace orlun
