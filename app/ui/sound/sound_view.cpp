/*
 * Builds the sound page and keeps its controls in step with the stored equaliser, gapless and
 * sleep-timer state. A control calls one of the operations, which writes to the settings or the
 * player; refresh() then reads both again and pushes the values back into the widgets, so the
 * widgets are not the source of truth. Equaliser changes from the switch, bands, preamp and preset
 * chips go through apply(), which updates the settings before the player. The preset dialogs are
 * coroutines that can outlast the page, so they check a QPointer again after each await. The cards
 * are placed by hand in relayoutCards(), not by a layout.
 */
#include "ui/sound/sound_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "core/async.h"
#include "core/clock.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "settings/app_settings.h"
#include "settings/eq_names.h"
#include "settings/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_os.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_switch.h"
#include "widgets/desk_text.h"
#include "desktop/desktop_adapter.h"
#include "widgets/main_head.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/small_button.h"
#include "widgets/small_button_like.h"
#include "widgets/text_style.h"
#include "widgets/styled_label.h"
#include "widgets/surface_card.h"
#include "ui/library/name_dialog.h"
#include "ui/sound/sound_controls.h"

namespace orlun {
namespace {

// Shared by sleepMenuLabels() and chooseSleep(): menu entry i + 1 stands for element i, because
// entry 0 is "Off". Entry 3, for example, is 45 minutes. Adding a value here extends both the menu
// and the choice.
const int kSleepMinutes[] = {15, 30, 45, 60, 90};


}  // namespace

// The 318 taken off in wide mode is the 300 px side card plus the 18 px gap that relayoutCards()
// leaves between the cards. At width 1000, c = min(680, 602) = 602, so the equaliser card is 634
// px wide and both cards with the gap take 952 px. At 800 the page is narrow, c hits its cap of
// 680, and both cards are 712 px wide, one below the other.
SoundView::Layout SoundView::layoutFor(double width) {
    const bool wide = width >= 1000;
    const double c = std::min(680.0, width - 80 - (wide ? 318 : 0));
    return {32 + c, wide ? 300 : 32 + c, wide};
}

const QStringList& SoundView::bandLabels() {
    static const QStringList labels = {QStringLiteral("31"), QStringLiteral("62"),  QStringLiteral("125"),
                                       QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1k"),
                                       QStringLiteral("2k"),  QStringLiteral("4k"),  QStringLiteral("8k"),
                                       QStringLiteral("16k")};
    return labels;
}

// End of song takes priority over a deadline. The number is the length that was chosen, not the
// time left, so a 30 minute timer reads "30 min" until it ends.
QString SoundView::sleepShort(bool endOfTrack, std::optional<qint64> sleepAt,
                              std::optional<std::chrono::milliseconds> sleepFor) {
    if (endOfTrack) return dt(QStringLiteral("曲の終わり"), QStringLiteral("End of song"));
    if (!sleepAt) return dt(QStringLiteral("オフ"), QStringLiteral("Off"));
    const qint64 n = sleepFor ? sleepFor->count() / 60000 : 0;
    return QString::number(n) + dt(QStringLiteral(" 分"), QStringLiteral(" min"));
}

// Takes the current time as an argument, so the result depends on nothing but the inputs and the
// display language.
QString SoundView::sleepStatus(bool endOfTrack, std::optional<qint64> sleepAt,
                               std::optional<std::chrono::milliseconds> sleepFor, qint64 nowMs) {
    if (endOfTrack) return dt(QStringLiteral("この曲の終わりで止める"), QStringLiteral("Stops at the end of this song"));
    if (!sleepAt) return dt(QStringLiteral("オフ"), QStringLiteral("Off"));
    const qint64 n = sleepFor ? sleepFor->count() / 60000 : 0;
    // A deadline that has already passed counts as zero, so the text shows 0:00 and never a
    // negative time. Part seconds are dropped: 754,999 ms left becomes 754 s, shown as 12:34.
    const qint64 left = std::max<qint64>(0, *sleepAt - nowMs) / 1000;
    // Only the seconds are padded to two digits, and minutes are not split into hours: 65 s gives
    // 1:05 and 5400 s gives 90:00.
    const QString mss = QString::number(left / 60) + QLatin1Char(':') +
                        QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0'));
    return dt(QString::number(n) + QStringLiteral(" 分後に止める（残り ") + mss + QStringLiteral("）"),
              QStringLiteral("Stops in ") + QString::number(n) + QStringLiteral(" min (") + mss + QStringLiteral(" left)"));
}

// The position in this list is the value chooseSleep() receives: 0 is off, 1 to 5 are the minutes,
// 6 is the end of the song. Changing the order here means changing it there too.
QStringList SoundView::sleepMenuLabels() {
    QStringList labels{dt(QStringLiteral("オフ"), QStringLiteral("Off"))};
    for (int m : kSleepMinutes) {
        labels << dt(QString::number(m) + QStringLiteral(" 分後"), QStringLiteral("In ") + QString::number(m) + QStringLiteral(" min"));
    }
    labels << dt(QStringLiteral("この曲の終わりで"), QStringLiteral("At the end of this song"));
    return labels;
}

// Settings, player and engine are looked up in the surrounding scopes and may each stay null; the
// operations test for that before using them. The widgets are created with neutral values, and
// refresh() at the end fills in the real ones.
SoundView::SoundView(double width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("soundView"));
    resize(int(width), 600);
    if (auto* scope = findScope<AppScope>(this)) {
        _settings = scope->services()->settings;
        _player = scope->services()->player;
    }
    if (auto* desk = findScope<DeskScope>(this); desk && desk->desktop()) _engine = desk->desktop()->engine;
    // Callbacks and coroutines capture this guarded pointer instead of the bare this, since a
    // dialog or an open menu may come back after the page has been destroyed.
    QPointer<SoundView> self(this);
    // A lambda coroutine reaches its captures through the closure object, not through its own
    // frame, so self is read only before the await. The arguments are taken by value and therefore
    // live in the frame.
    askName = [self](QString title, QString button, QString initial) -> QCoro::Task<std::optional<QString>> {
        if (!self) co_return std::nullopt;
        auto asking = askPlaylistName(self, title, button, dt(QStringLiteral("プリセットの名前"), QStringLiteral("Preset name")), initial);
        co_return co_await std::move(asking);
    };
    confirm = [self](QString title, QString body, QString action, bool danger) -> QCoro::Task<bool> {
        if (!self) co_return false;
        DeskQuestion q{title, body, dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), action, danger, 420, {}};
        auto asking = askQuestion(self, q);
        const std::optional<bool> answer = co_await std::move(asking);
        // A question closed without an answer counts as a refusal.
        co_return answer.value_or(false);
    };

    const OrPalette& pal = OrPalette::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 0);
    outer->addWidget(new MainHead(dt(QStringLiteral("サウンド"), QStringLiteral("Sound")), {}, {}, {}, this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the content itself, because relayoutCards() computes that size
    // from the two cards.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    _content = new QWidget();
    _content->setAutoFillBackground(false);

    // Equaliser card.
    _eqCard = new SurfaceCard(_content);
    auto* eq = new QVBoxLayout(_eqCard);
    eq->setContentsMargins(16, 14, 16, 14);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(styledLabel(dt(QStringLiteral("イコライザー"), QStringLiteral("Equalizer")), ds(15).withWeight(700), pal.text, _eqCard));
    titleRow->addSpacing(8);
    titleRow->addWidget(styledLabel(dt(QStringLiteral("10 バンド"), QStringLiteral("10 bands")), ds(12), pal.textDim, _eqCard));
    titleRow->addStretch(1);
    _eqSwitch = new DeskSwitch(false, [self](bool on) {
        if (self && self->_settings) self->apply(self->_settings->eq().withEnabled(on));
    }, _eqCard);
    titleRow->addWidget(_eqSwitch);
    eq->addLayout(titleRow);
    _chips = new ChipRow(_eqCard);
    eq->addWidget(_chips);
    // Holds everything that fades while the equaliser is off: curve, bands, preamp and help text.
    // The switch and the preset chips stay outside it and keep full opacity.
    _dimmed = new QWidget(_eqCard);
    auto* dim = new QVBoxLayout(_dimmed);
    dim->setContentsMargins(0, 8, 0, 0);
    _curve = new EqCurve(_dimmed);
    dim->addWidget(_curve);
    auto* bands = new QHBoxLayout();
    for (int i = 0; i < bandLabels().size(); ++i) {
        // The captured i is the position in the settings' band list, so the labels must stay in
        // the same order as those bands.
        auto* b = new BandSlider(bandLabels()[i], 0, [self, i](double g) { if (self) self->setBand(i, g); }, _dimmed);
        _bands.append(b);
        bands->addStretch(1);
        bands->addWidget(b);
    }
    bands->addStretch(1);
    dim->addLayout(bands);
    auto* pre = new QHBoxLayout();
    pre->addWidget(styledLabel(dt(QStringLiteral("プリアンプ"), QStringLiteral("Preamp")), ds(13), pal.text, _dimmed));
    _preamp = new PreampSlider(0, [self](double v) { if (self) self->setPreamp(v); },
                               [self](int step) {
                                   // Each step moves the stored value by 0.5 dB and stops at the
                                   // ends of the range: one step up from 5.5 gives 6.0, and a
                                   // further one stays at 6.0.
                                   if (!self || !self->_settings) return;
                                   self->setPreamp(std::clamp(self->_settings->eq().preampDb() + 0.5 * step, -12.0, 6.0));
                               },
                               _dimmed);
    pre->addWidget(_preamp, 1);
    _preampValue = styledLabel(QString(), ds(12).withTabular(), pal.text, _dimmed);
    // A fixed width keeps the slider beside it from changing length as the number gains or loses
    // characters.
    _preampValue->setFixedWidth(62);
    _preampValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pre->addWidget(_preampValue);
    dim->addLayout(pre);
    auto* help = styledLabel(dt(QStringLiteral("音割れを防ぐため、全体の音量を下げます · マウスのホイールでも調整できます"),
                          QStringLiteral("Lower the overall level so boosts do not clip · the mouse wheel works too")),
                       ds(11.5), pal.textDim, _dimmed);
    help->setWordWrap(true);
    dim->addWidget(help);
    eq->addWidget(_dimmed);

    // Side card.
    _sideCard = new SurfaceCard(_content);
    auto* side = new QVBoxLayout(_sideCard);
    side->setContentsMargins(16, 6, 16, 6);
    // Makes one line of the side card and takes over desc, which is created without a parent, by
    // reparenting it to the row. A null trail or an empty icon is left out. The lambda captures by
    // reference, so it may be used only inside this constructor.
    auto row = [&](const QString& title, QLabel* desc, QWidget* trail, const QString& icon) {
        auto* r = new QWidget(_sideCard);
        r->setMinimumHeight(46);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(0, 6, 0, 6);
        if (!icon.isEmpty()) {
            h->addWidget(new OrIcon(icon, 16, pal.text, false, r));
            h->addSpacing(10);
        }
        auto* texts = new QVBoxLayout();
        texts->addWidget(styledLabel(title, ds(13), pal.text, r));
        desc->setParent(r);
        desc->setWordWrap(true);
        texts->addWidget(desc);
        h->addLayout(texts, 1);
        if (trail) h->addWidget(trail);
        return r;
    };
    auto line = [&] {
        auto* l = new QWidget(_sideCard);
        l->setFixedHeight(1);
        l->setAutoFillBackground(true);
        QPalette lp = l->palette();
        lp.setColor(QPalette::Window, pal.border);
        l->setPalette(lp);
        return l;
    };
    _gapless = new DeskSwitch(false, [self](bool on) { if (self) self->setGapless(on); }, _sideCard);
    side->addWidget(row(dt(QStringLiteral("ギャップレス"), QStringLiteral("Gapless")),
                        styledLabel(dt(QStringLiteral("曲のあいだに無音を入れない"), QStringLiteral("No silence between songs")), ds(11.5), pal.textDim, nullptr),
                        _gapless, {}));
    side->addWidget(line());
    _sleepStatus = styledLabel(QString(), ds(11.5), pal.textDim, nullptr);
    _sleepButton = new SmallButtonLike(QString(), [self](QPointF at) {
        if (!self) return;
        QList<DeskMenuItem> items;
        // The labels are read anew at each click, and each entry passes its own list position to
        // chooseSleep().
        const QStringList labels = sleepMenuLabels();
        for (int i = 0; i < labels.size(); ++i) {
            items.append(DeskMenuItem::entry(labels[i], [self, i] { if (self) self->chooseSleep(i); }));
        }
        showDeskMenu(self, at, items);
    }, _sideCard);
    side->addWidget(row(dt(QStringLiteral("スリープタイマー"), QStringLiteral("Sleep timer")), _sleepStatus, _sleepButton, DeskIcons::moon()));
    side->addWidget(line());
    side->addWidget(row(dt(QStringLiteral("出力"), QStringLiteral("Output")), styledLabel(DeskOs::outputDesc(), ds(11.5), pal.textDim, nullptr), nullptr, {}));

    scroll->setWidget(_content);
    // Changes made elsewhere, not only on this page, reach the widgets through these two signals.
    if (_settings) connect(_settings, &Observable::changed, this, &SoundView::refresh);
    if (_player) connect(_player, &Observable::changed, this, &SoundView::refresh);
    _tick.setInterval(1000);
    connect(&_tick, &QTimer::timeout, this, [self] {
        // The timer runs for as long as the page exists, but it does work only while a deadline is
        // set. The remaining time depends on the clock, so it needs this regular refresh to count
        // down.
        if (self && self->_player && self->_player->sleepAt()) self->refresh();
    });
    _tick.start();
    refresh();
    // refresh() returns early when there are no settings, before it reaches its own relayout. This
    // call places the cards in that case too.
    relayoutCards();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the resize() at the top
// of the constructor does not get here before the cards exist.
void SoundView::resizeEvent(QResizeEvent*) { relayoutCards(); }

void SoundView::relayoutCards() {
    const Layout l = layoutFor(width());
    // The help text wraps, so the card's height depends on its width. heightForWidth() gives -1
    // for a layout without such a dependency, and the size hint is used then.
    const int eqH = _eqCard->layout()->heightForWidth(int(l.eqWidth)) > 0
                        ? _eqCard->layout()->heightForWidth(int(l.eqWidth))
                        : _eqCard->sizeHint().height();
    _eqCard->setGeometry(0, 0, int(l.eqWidth), eqH);
    const int sideH = _sideCard->sizeHint().height();
    if (l.wide) {
        _sideCard->setGeometry(int(l.eqWidth + 18), 0, int(l.sideWidth), sideH);
        // The extra 30 px leave room below the cards at the end of the scroll range. In wide mode
        // the taller card sets the height; in narrow mode both heights and the gap add up.
        _content->resize(int(l.eqWidth + 18 + l.sideWidth), std::max(eqH, sideH) + 30);
    } else {
        _sideCard->setGeometry(0, eqH + 18, int(l.sideWidth), sideH);
        _content->resize(int(l.eqWidth), eqH + 18 + sideH + 30);
    }
}

// Copies state one way, from settings and player to the widgets. The chip row is rebuilt on every
// call, so chips must not be kept across a refresh.
void SoundView::refresh() {
    if (!_settings) return;
    const EqSettings& eq = _settings->eq();
    _eqSwitch->setOn(eq.enabled());
    QPointer<SoundView> self(this);
    QList<ChipRow::Chip> chips;
    for (const EqPreset& p : builtInEqPresets()) {
        // Built-in presets are compared by their raw name and only displayed through dtKey(), so
        // the selected chip does not depend on the language. They get no menu callback, which
        // leaves renaming, updating and deleting to the user's own presets.
        chips.append({dtKey(p.name()), _settings->eqPreset() == p.name(), {}, [self, p] { if (self) self->usePreset(p); }, {}});
    }
    for (const EqPreset& p : _settings->eqPresets()) {
        const QString name = p.name();
        chips.append({name, _settings->eqPreset() == name, {}, [self, p] { if (self) self->usePreset(p); },
                      [self, name](QPointF at) { if (self) self->presetMenu(name, at); }});
    }
    chips.append({dt(QStringLiteral("保存"), QStringLiteral("Save")), false, DeskIcons::plus(),
                  [self] { if (self) startDetached(self->savePreset()); }, {}});
    _chips->setChips(chips);
    const QList<double> gains = eq.gains();
    _curve->setGains(gains);
    // Bounded by both lists, so a stored equaliser with fewer gains than there are sliders leaves
    // the remaining sliders as they are.
    for (int i = 0; i < _bands.size() && i < gains.size(); ++i) _bands[i]->setGain(gains[i]);
    _preamp->setValue(eq.preampDb());
    _preampValue->setText(preampText(std::clamp(eq.preampDb(), -12.0, 6.0)));
    // The effect is created once and then reused; the widget owns it. Only the opacity changes,
    // and the controls are not disabled while the equaliser is off.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_dimmed->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(_dimmed);
        _dimmed->setGraphicsEffect(effect);
    }
    effect->setOpacity(eq.enabled() ? 1.0 : 0.45);
    _gapless->setOn(_settings->gapless());
    if (_player) {
        _sleepStatus->setText(sleepStatus(_player->sleepEndOfTrack(), _player->sleepAt(), _player->sleepFor(),
                                          Clock::system().nowMs()));
        _sleepButton->setLabel(sleepShort(_player->sleepEndOfTrack(), _player->sleepAt(), _player->sleepFor()));
    }
    // New chips or a longer status text can change the height of a card.
    relayoutCards();
}

// The settings are written first and the player is given what they then hold, not the argument, so
// the sound follows the stored state. Callers that pass no preset hand nullopt on to the settings.
void SoundView::apply(const EqSettings& eq, const std::optional<QString>& preset) {
    if (!_settings) return;
    _settings->setEq(eq, preset);
    if (_player) _player->setEq(_settings->eq());
}

// Out-of-range indexes are ignored and gains are limited to 12 dB either way, so 14.3 is stored as
// 12. The other bands keep their values, and the equaliser is not switched on by moving a band.
void SoundView::setBand(int index, double gain) {
    if (!_settings) return;
    const EqSettings eq = _settings->eq();
    QList<EqBand> bands = eq.bands();
    if (index < 0 || index >= bands.size()) return;
    bands[index] = bands[index].copyWith(std::clamp(gain, -12.0, 12.0));
    apply(eq.withBands(bands), QString());
}

// Choosing a preset also switches the equaliser on. The existing bands are kept and only their
// gains replaced; a preset with fewer gains than bands gives 0 for the rest, and surplus gains are
// ignored.
void SoundView::usePreset(const EqPreset& preset) {
    if (!_settings) return;
    const EqSettings eq = _settings->eq();
    QList<EqBand> bands;
    const QList<EqBand>& old = eq.bands();
    for (int i = 0; i < old.size(); ++i) bands.append(old[i].copyWith(preset.gains().value(i, 0)));
    apply(eq.copyWith(true, std::nullopt, bands), preset.name());
}

void SoundView::setPreamp(double db) {
    if (!_settings) return;
    // Snaps to half decibels by rounding the doubled value: 2.3 becomes 4.6, then 5, then 2.5.
    // Both limits are multiples of 0.5, so rounding after the clamp cannot leave the range.
    apply(_settings->eq().withPreampDb(std::round(std::clamp(db, -12.0, 6.0) * 2) / 2));
}

void SoundView::setGapless(bool on) {
    if (!_settings) return;
    _settings->setGapless(on);
    // Off means 600 ms of gap between songs, on means none. Without a desktop engine only the
    // setting is stored.
    if (_engine) _engine->setGap(on ? std::chrono::milliseconds(0) : std::chrono::milliseconds(600));
}

// Does nothing when the equaliser is already on, which avoids a needless write. Saving and
// updating a preset both call this first.
void SoundView::turnOn() {
    if (_settings && !_settings->eq().enabled()) apply(_settings->eq().withEnabled(true));
}

// The deadline and the end-of-song stop exclude each other, so each branch clears one before or
// while setting the other. An entry outside the menu changes nothing.
void SoundView::chooseSleep(int entry) {
    if (!_player) return;
    Player* player = _player;
    // Five minute values make this 6, the index of the last label.
    const int last = int(std::size(kSleepMinutes)) + 1;
    if (entry == 0) {
        player->setSleepTimer(std::nullopt);
        startDetached(player->setSleepEndOfTrack(false));
    } else if (entry == last) {
        player->setSleepTimer(std::nullopt);
        startDetached(player->setSleepEndOfTrack(true));
    } else if (entry > 0 && entry < last) {
        // The timer is set only after end-of-song mode has been switched off, which is
        // asynchronous. The player may be gone by then, hence the guarded pointer and the second
        // check. Entry 2 gives element 1, 30 minutes, passed on as 1,800,000 ms.
        QPointer<Player> p(player);
        const auto minutes = std::chrono::minutes(kSleepMinutes[entry - 1]);
        // Pointer and minutes are parameters, not captures: this temporary lambda dies at the end
        // of the statement, while parameters are kept in the coroutine frame.
        startDetached([](QPointer<Player> p, std::chrono::minutes minutes) -> QCoro::Task<> {
            auto ending = p->setSleepEndOfTrack(false);
            co_await std::move(ending);
            if (p) p->setSleepTimer(std::chrono::duration_cast<std::chrono::milliseconds>(minutes));
        }(p, minutes));
    }
    refresh();
}

// The name is copied into each action because the menu stays open after this method has returned.
void SoundView::presetMenu(const QString& name, QPointF globalPos) {
    QPointer<SoundView> self(this);
    QList<DeskMenuItem> items{
        DeskMenuItem::entry(dt(QStringLiteral("名前を変更"), QStringLiteral("Rename")),
                            [self, name] { if (self) startDetached(self->renamePreset(name)); }),
        DeskMenuItem::entry(dt(QStringLiteral("今の音で上書き"), QStringLiteral("Update with current sound")),
                            [self, name] { if (self) startDetached(self->updatePreset(name)); })};
    DeskMenuItem del = DeskMenuItem::entry(
        dt(QStringLiteral("「") + name + QStringLiteral("」を削除"), QStringLiteral("Delete \"") + name + QLatin1Char('"')),
        [self, name] { if (self) startDetached(self->deletePreset(name)); }, DeskIcons::trash());
    del.danger = true;
    items.append(del);
    // The click arrives in screen coordinates and is converted to those of the window for the
    // menu.
    showDeskMenu(this, window()->mapFromGlobal(globalPos), items);
}

QCoro::Task<> SoundView::savePreset() {
    QPointer<SoundView> self(this);
    auto asking = askName(dt(QStringLiteral("プリセットを保存"), QStringLiteral("Save preset")),
                          dt(QStringLiteral("保存"), QStringLiteral("Save")), QString());
    const std::optional<QString> entered = co_await std::move(asking);
    // A cancelled dialog gives nullopt. The self check comes before any member is touched, as the
    // page may have closed while the dialog was open.
    if (!entered || !self) co_return;
    const QString name = oneLineEqName(*entered);
    if (name.isEmpty() || !self->_settings) co_return;
    // Checked on the cleaned-up name, since that is the one that would be stored.
    if (isReservedEqName(name)) {
        deskSnack(self, dt(QStringLiteral("この名前は使えません"), QStringLiteral("This name can't be used")));
        co_return;
    }
    // Switched on before saving, so that the preset is stored with the equaliser already active.
    self->turnOn();
    // The settings return the name they really used, which can differ from the one entered; the
    // message below then tells the user.
    const QString used = self->_settings->saveEqPreset(name);
    if (self->_player) self->_player->setEq(self->_settings->eq());
    if (used != name) {
        deskSnack(self, dt(QStringLiteral("「") + used + QStringLiteral("」として保存しました"),
                           QStringLiteral("Saved as \"") + used + QLatin1Char('"')));
    }
}

// Takes the name by value because it is needed after the await, when a reference could point to a
// chip that has been rebuilt.
QCoro::Task<> SoundView::renamePreset(QString old) {
    QPointer<SoundView> self(this);
    auto asking = askName(dt(QStringLiteral("名前を変更"), QStringLiteral("Rename")), dt(QStringLiteral("変更"), QStringLiteral("Rename")), old);
    const std::optional<QString> entered = co_await std::move(asking);
    if (!entered || !self) co_return;
    const QString name = oneLineEqName(*entered);
    // An empty or unchanged name ends the rename without a message.
    if (name.isEmpty() || name == old || !self->_settings) co_return;
    if (isReservedEqName(name)) {
        deskSnack(self, dt(QStringLiteral("この名前は使えません"), QStringLiteral("This name can't be used")));
        co_return;
    }
    self->_settings->renameEqPreset(old, name);
}

QCoro::Task<> SoundView::updatePreset(QString name) {
    QPointer<SoundView> self(this);
    if (!_settings) co_return;
    QString body = dt(QStringLiteral("今の 10 本の値で置き換えます。前の値には戻せません。"),
                      QStringLiteral("The 10 bands will be replaced with the current values. This can't be undone."));
    // The warning reflects the state when the question is asked. turnOn() looks again after the
    // answer, so a switch flipped in between does no harm.
    if (!_settings->eq().enabled()) {
        body += QLatin1Char('\n') + dt(QStringLiteral("イコライザーがオンになります。"), QStringLiteral("The equalizer will be turned on."));
    }
    auto asking = confirm(dt(QStringLiteral("「") + name + QStringLiteral("」を今の音で上書きしますか"),
                             QStringLiteral("Update \"") + name + QStringLiteral("\" with the current sound?")),
                          body, dt(QStringLiteral("上書きする"), QStringLiteral("Update")), false);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !self->_settings) co_return;
    self->turnOn();
    // A false result ends quietly: the player is not updated and no success message appears.
    if (self->_settings->updateEqPreset(name)) {
        if (self->_player) self->_player->setEq(self->_settings->eq());
        deskSnack(self, dt(QStringLiteral("「") + name + QStringLiteral("」を上書きしました"),
                           QStringLiteral("Updated \"") + name + QLatin1Char('"')));
    }
}

QCoro::Task<> SoundView::deletePreset(QString name) {
    QPointer<SoundView> self(this);
    auto asking = confirm(dt(QStringLiteral("「") + name + QStringLiteral("」を削除しますか"),
                             QStringLiteral("Delete \"") + name + QStringLiteral("\"?")),
                          dt(QStringLiteral("今の音は変わりません。"), QStringLiteral("The current sound won't change.")),
                          dt(QStringLiteral("削除する"), QStringLiteral("Delete")), true);
    const bool ok = co_await std::move(asking);
    // Only the stored preset goes. Nothing is sent to the player, in line with the promise in the
    // question.
    if (ok && self && self->_settings) self->_settings->deleteEqPreset(name);
}

}  // namespace orlun
