/*
 * Builds and paints the update note and starts the update check behind its button. The constructor
 * settles the text from the facts, and build() adds the label and buttons once the note can find
 * its theme scope, either at once or at the first show. The button goes through openSelfUpdate,
 * which looks up the preferences again from the note's place in the window, so the offer and the
 * action depend on the same lookup.
 */
#include "ui/sync/sync_update_note.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/async.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_text.h"
#include "widgets/desk_theme.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "ui/library/wrap_row.h"

namespace orlun {

namespace {
// Null for a null context, outside a DeskScope, or when the scope has no preferences; callers
// treat all three as "no update check".
DesktopPrefs* updatePrefs(const QWidget* context) {
    const DeskScope* scope = context ? findScope<DeskScope>(context) : nullptr;
    return scope ? scope->prefs() : nullptr;
}
}  // namespace

QString selfUpdateLabel() { return dt(QStringLiteral("アップデートを確認…"), QStringLiteral("Check for Updates…")); }

bool canOpenSelfUpdate(const QWidget* context) { return updatePrefs(context) != nullptr; }

QCoro::Task<bool> openSelfUpdate(QWidget* context) {
    QPointer<DesktopPrefs> prefs = updatePrefs(context);
    if (!prefs) co_return false;
    // The result is true once the check has run to its end, whatever it found; false means only
    // that there were no preferences to ask.
    auto checking = prefs->checkUpdateNow();
    co_await std::move(checking);
    co_return true;
}

SyncUpdateNote::SyncUpdateNote(UpdateNoteFacts facts, std::function<void()> onClose, bool compact, QWidget* parent)
    : QWidget(parent), _facts(std::move(facts)), _onClose(std::move(onClose)), _compact(compact) {
    _text = updateNoteText(_facts);
    // Without a text the note stays an empty widget of size 0 by 0: build() is not called and
    // paintEvent draws nothing.
    if (!_text) {
        setVisible(false);
        setFixedSize(0, 0);
        return;
    }
    // The palette and the update check come from the widget's place in the window, so the
    // content is made once the note is placed (or at once when it already is).
    if (findScope<DeskTheme>(this)) build();
}

void SyncUpdateNote::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Covers a note created before it was put under a theme. Later shows change nothing, because
    // _built is set by then.
    if (!_built && _text) build();
}

void SyncUpdateNote::build() {
    if (_built) return;
    _built = true;
    const OrPalette& pal = OrPalette::of(this);
    // Decided once, here: the verdict must name this computer and the preferences must be
    // reachable. Before build() has run, offersUpdate() answers false.
    _offersUpdate = _facts.verdict == SyncCompat::updateSelf && canOpenSelfUpdate(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(new OrIcon(DeskIcons::info(), 15, pal.warn, false, this), 0, Qt::AlignTop);
    QLabel* label = styledLabel(*_text, ds(_compact ? 12 : 12.5).withHeight(1.45), pal.text, this, true);
    label->setObjectName(QStringLiteral("noteText"));
    row->addWidget(label, 1);
    column->addLayout(row);
    if (!_offersUpdate && !_onClose) return;
    QList<QWidget*> buttons;
    // The button callbacks hold a guarded pointer, so a click handled after the note is gone does
    // nothing.
    QPointer<SyncUpdateNote> self(this);
    if (_offersUpdate) {
        auto* update = new DeskButton(selfUpdateLabel(), [self] {
            if (!self) return;
            // The note is passed as a parameter instead of a capture: a coroutine keeps its
            // parameters in its own frame, while captures would die with the temporary lambda at
            // the first suspension.
            startDetached([](QPointer<SyncUpdateNote> note) -> QCoro::Task<> {
                auto opening = openSelfUpdate(note);
                co_await std::move(opening);
            }(self));
        }, {}, true, true, std::nullopt, this);
        update->setObjectName(QStringLiteral("noteUpdate"));
        buttons.append(update);
    }
    if (_onClose) {
        auto* close = new DeskButton(dt(QStringLiteral("閉じる"), QStringLiteral("Close")), [self] {
            if (self && self->_onClose) self->_onClose();
        }, {}, false, true, std::nullopt, this);
        close->setObjectName(QStringLiteral("noteClose"));
        buttons.append(close);
    }
    auto* wrap = new WrapRow(buttons, 8, this);
    auto* end = new QHBoxLayout();
    end->addStretch(1);
    end->addWidget(wrap);
    column->addLayout(end);
}

void SyncUpdateNote::paintEvent(QPaintEvent*) {
    if (!_text) return;
    const OrPalette& pal = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset centres the 1 px line on whole pixels: at width 200 the path runs from
    // 0.5 to 199.5, so the line covers 0 to 200 and isn't clipped at the edges.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = pal.warn;
    fill.setAlphaF(0.08f);
    QColor line = pal.warn;
    line.setAlphaF(0.45f);
    p.fillPath(box, fill);
    p.setPen(QPen(line, 1));
    p.drawPath(box);
}

}  // namespace orlun
