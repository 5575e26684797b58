/*
 * Shows a capped list of song lines in a warning banner and, when there are more than fit, a link
 * that opens the full list in a dialog. The constructor builds the banner once from the lines it
 * is given and keeps all of them, because showAll() later reads the same list. The link is a plain
 * label that runs its callback on a left click, and that callback leads to showAll(). Each call to
 * showAll() builds a new dialog.
 */
#include "ui/sync/trash_waiting_names.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/dual_text.h"
#include "widgets/desk_button.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

// The underlined link with a hand cursor.
class Link : public QLabel {
public:
    Link(const QString& text, std::function<void()> onTap, QWidget* parent) : QLabel(parent), _onTap(std::move(onTap)) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("viewSongs"));
    }
    // The tap counts on release and only with the pointer still inside the label, so dragging off
    // the link before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

TrashWaitingNames::TrashWaitingNames(QStringList lines, QWidget* parent) : QWidget(parent), _lines(std::move(lines)) {
    setObjectName(QStringLiteral("trashNames"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With no lines the widget keeps an empty, margin-free layout, without even the 6 pixel gap
    // above the names.
    if (_lines.isEmpty()) return;
    const QColor ink = OrPalette::of(parent ? parent : this).warnText;
    column->addSpacing(6);
    for (int i = 0; i < _lines.size() && i < kShown; ++i) {
        // The colour callback returns the captured ink whatever palette it is handed, so the names
        // keep the colour read when the banner was built.
        column->addWidget(new ElidedLabel(QStringLiteral("・") + _lines[i], ds(12).withColor(ink), [ink](const OrPalette&) { return ink; }, this));
    }
    if (_lines.size() > kShown) {
        // Five lines show three names and "and 2 more"; exactly three show no such row.
        const QString m = QString::number(_lines.size() - kShown);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(styledLabel(dt(QStringLiteral("ほか ") + m + QStringLiteral(" 曲"), QStringLiteral("and ") + m + QStringLiteral(" more")),
                                   ds(12), ink, this));
        auto* link = new Link(dt(QStringLiteral("曲を見る"), QStringLiteral("View songs")), [this] { showAll(); }, this);
        QFont font = ds(12).withWeight(600).font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, ink);
        link->setPalette(p);
        row->addWidget(link);
        row->addStretch(1);
        column->addLayout(row);
    }
}

void TrashWaitingNames::showAll() {
    auto* dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("removedSongsDialog"));
    // The panel is 44 wider than the 420 wide list inside it.
    dialog->setPanelWidth(420 + 44);
    const OrPalette& pal = OrPalette::of(this);
    const QString n = QString::number(_lines.size());
    dialog->panelLayout()->addWidget(styledLabel(dt(QStringLiteral("削除された曲（") + n + QStringLiteral(" 曲）"),
                                                    QStringLiteral("Removed songs (") + n + QStringLiteral(")")),
                                                 ds(16).withWeight(700), pal.text, dialog->panel()));
    dialog->panelLayout()->addSpacing(10);
    auto* scroll = new QScrollArea(dialog->panel());
    scroll->setFixedSize(420, 320);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    // A see-through list, together with the viewport's fill switched off below, lets the panel's
    // own background show behind the names.
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString& line : _lines) {
        QLabel* label = styledLabel(line, ds(13), pal.text, list);
        label->setContentsMargins(0, 3, 0, 3);
        column->addWidget(label);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // 320 pixels.
    column->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    dialog->panelLayout()->addWidget(scroll);
    dialog->panelLayout()->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // The button's callback holds a guarded pointer, so it does nothing if the dialog is already
    // gone.
    QPointer<OverlayDialog> d(dialog);
    row->addWidget(new DeskButton(dt(QStringLiteral("閉じる"), QStringLiteral("Close")), [d] { if (d) d->done(false); }, {}, true,
                                  false, std::nullopt, dialog->panel()));
    dialog->panelLayout()->addLayout(row);
    dialog->open();
}

}  // namespace orlun
