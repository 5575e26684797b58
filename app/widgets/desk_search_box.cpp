/*
 * Builds the library search field and keeps it in step with the navigation's text controller and
 * focus node. Typing goes from the line edit to the controller and the query; changes made
 * elsewhere come back through textChanged and are written to the line edit only if they differ.
 * Focus requests arrive as signals, and the focus the field really gains or loses is reported back
 * through an event filter. The navigation is held weakly, so code that reaches it after
 * construction tests it first.
 */
#include "widgets/desk_search_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

// The clear button: the x icon at 12 px, 6 px of space on its right.
class ClearButton : public QWidget {
public:
    ClearButton(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setFixedSize(12 + 6, 12);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter{DeskIcons::x(), 12, OrPalette::of(this).textDim, false}.paint(p);
    }
    // Accepting the press makes this widget receive the matching release; an ignored press would
    // go on to the search box instead.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // Dragging off the button before letting go cancels the click. The empty space on the
        // right still belongs to the clickable area.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            _onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

// The shortcut's keycap: 11 px text, 4 px side padding, borders of 1 px (2 px below).
class Keycap : public QWidget {
public:
    explicit Keycap(QWidget* parent) : QWidget(parent) {
        // Measured once, at construction; the keycap does not resize itself afterwards.
        setFixedSize(sizeHint());
    }
    QString label() const { return DeskOs::shortcut(QStringLiteral("F")); }
    QSize sizeHint() const override {
        const TextStyle st = ds(11).withHeight(1.3);
        // 8 is the padding of both sides and 2 their borders; 3 is the top and bottom border
        // together. Rounding up keeps a fraction of a pixel from clipping the label.
        return {int(std::ceil(textWidth(label(), st) + 8 + 2)),
                int(std::ceil(st.lineHeight() + 3))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OrPalette& pal = OrPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath outer;
        outer.addRoundedRect(r, 4, 4);
        p.fillPath(outer, pal.border);
        QPainterPath inner;
        // Painted over the filled outer shape, so what stays visible around it is the border,
        // thicker below like the edge of a key.
        inner.addRoundedRect(r.adjusted(1, 1, -1, -2), 3.5, 3.5);
        p.fillPath(inner, pal.surface);
        // The inset of 5 is 1 of border plus 4 of padding. These numbers and the text style must
        // agree with sizeHint, or the label no longer fits.
        paintText(p, r.adjusted(5, 1, -5, -2), label(), ds(11).withHeight(1.3), pal.text,
                  Qt::AlignCenter, false);
    }
};

}  // namespace

QString DeskSearchBox::hint() {
    return dt(QStringLiteral("曲・アーティスト・アルバムを検索"),
              QStringLiteral("Search songs, artists, albums"));
}

DeskSearchBox::DeskSearchBox(DeskNav& nav, double width, QWidget* parent)
    : QWidget(parent), _nav(&nav) {
    setFixedHeight(boxHeight);
    setBoxWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    _icon = new OrIcon(DeskIcons::search(), 13, OrPalette::of(this).textDim, false, this);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    _field = new QLineEdit(this);
    _field->setFrame(false);
    _field->setFont(ds(12).font());
    _field->setPlaceholderText(hint());
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    _field->setTextMargins(0, 0, 0, 0);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                         "padding: 0px; }"));
    _field->installEventFilter(this);
    row->addWidget(_field, 1, Qt::AlignVCenter);
    // The field is not emptied here; it follows when the controller reports its new text.
    _clear = new ClearButton([this] {
        if (_nav) _nav->clearSearch();
    }, this);
    row->addWidget(_clear, 0, Qt::AlignVCenter);
    _keycap = new Keycap(this);
    row->addWidget(_keycap, 0, Qt::AlignVCenter);

    // textEdited fires for the user's edits but not for setText, so text written by
    // syncFromController does not come back as a new query.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!_nav) return;
        // The controller is set before the query, and already equals the field, so a sync at this
        // point leaves the field alone.
        _nav->searchText().setText(text);
        _nav->setQuery(text);
    });
    connect(&nav.searchText(), &TextController::textChanged, this,
            [this] { syncFromController(); });
    connect(&nav.searchFocus(), &FocusNode::focusRequested, this, [this] {
        _field->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next key typed replaces it.
        _field->selectAll();
    });
    connect(&nav.searchFocus(), &FocusNode::unfocusRequested, this, [this] {
        if (_field->hasFocus()) _field->clearFocus();
    });
    // The controller may already hold text, and textChanged reports later changes only. This must
    // come after the child widgets exist, as must applyColors.
    syncFromController();
    applyColors();
}

void DeskSearchBox::setBoxWidth(double width) { setFixedWidth(int(std::lround(width))); }

void DeskSearchBox::syncFromController() {
    if (!_nav) return;
    const QString& text = _nav->searchText().text();
    // setText moves the cursor to the end and clears the undo history, so it is skipped for equal
    // text; otherwise typing in the middle of a word would throw the cursor about.
    if (_field->text() != text) _field->setText(text);
    _clear->setVisible(!text.isEmpty());
}

void DeskSearchBox::applyColors() {
    const OrPalette& pal = OrPalette::of(this);
    // Starts from the field's present palette, so roles not named here keep their colours.
    QPalette fp = _field->palette();
    fp.setColor(QPalette::Text, pal.text);
    fp.setColor(QPalette::PlaceholderText, pal.textDim);
    fp.setColor(QPalette::Highlight, pal.accent);
    fp.setColor(QPalette::HighlightedText, pal.accentInk);
    _field->setPalette(fp);
    _icon->setColor(pal.textDim);
}

void DeskSearchBox::changeEvent(QEvent* event) {
    // Setting the field's palette notifies the field, not this box, so applyColors does not
    // trigger itself.
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

bool DeskSearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && _nav) {
        if (event->type() == QEvent::FocusIn) _nav->searchFocus().setHasFocus(true);
        if (event->type() == QEvent::FocusOut) _nav->searchFocus().setHasFocus(false);
    }
    // The events are only observed; the field still handles them.
    return QWidget::eventFilter(watched, event);
}

void DeskSearchBox::paintEvent(QPaintEvent*) {
    const OrPalette& pal = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen of 1 px is centred on its path, so the inset of half a pixel puts the line on whole
    // pixels and inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(box, pal.surface);
    p.setPen(QPen(pal.border, 1));
    p.drawPath(box);
}

}  // namespace orlun
